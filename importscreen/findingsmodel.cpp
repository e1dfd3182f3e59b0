#include "importscreen/findingsmodel.h"
#include "importer/ecdlayout.h"
#include <QFileInfo>
#include <algorithm>

namespace importscreen {

QString fieldText(const QString& record, int field) {
    if (field <= 0)
        return {};
    const importer::layout::Record* r = importer::layout::find(record.toLatin1());
    // Field numbers count from 1, so field 6 reads fields[5]. An unknown or empty record, or a
    // number past the layout's fields, falls back to the bare number.
    if (r && std::size_t(field) <= r->fields.size())
        return QStringLiteral("%1 (%2)").arg(QLatin1String(r->fields[field - 1].name)).arg(field);
    return QString::number(field);
}

void FindingsModel::append(const QList<importer::Finding>& findings) {
    if (findings.isEmpty())
        return;
    // Rows are inserted rather than reset, so the view keeps its selection while findings arrive;
    // the new rows run from the old size to old size + count - 1.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + findings.size() - 1));
    for (const importer::Finding& f : findings)
        rows_.append({f, {}});
    endInsertRows();
}

void FindingsModel::reset(const QList<FindingRow>& rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

int FindingsModel::errors() const {
    return int(std::count_if(rows_.cbegin(), rows_.cend(), [](const FindingRow& r) {
        return r.finding.severity == importer::Finding::Severity::Error;
    }));
}

int FindingsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const FindingRow& row = rows_[index.row()];
    const importer::Finding& f = row.finding;
    if (role == kSortRole) {
        if (index.column() == Line)
            return f.place.line;
        if (index.column() == Field)
            return f.place.field;
        // Other columns sort by their display text, so severity "Aviso" comes before "Erro".
        return data(index, Qt::DisplayRole);
    }
    if (role == Qt::ToolTipRole && index.column() == File)
        return f.place.file;
    if (role == Qt::ToolTipRole && index.column() == Message)
        return f.text;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case File:
        return QFileInfo(f.place.file).fileName();
    case Line:
        // A line of 0 or below shows blank rather than "0".
        return f.place.line > 0 ? QString::number(f.place.line) : QString();
    case Record:
        return row.record;
    case Field:
        return fieldText(row.record, f.place.field);
    case Severity:
        return f.severity == importer::Finding::Severity::Error ? QStringLiteral("Erro")
                                                                : QStringLiteral("Aviso");
    case Message:
        return f.text;
    default:
        return {};
    }
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case File:
        return QStringLiteral("Arquivo");
    case Line:
        return QStringLiteral("Linha");
    case Record:
        return QStringLiteral("Registro");
    case Field:
        return QStringLiteral("Campo");
    case Severity:
        return QStringLiteral("Gravidade");
    case Message:
        return QStringLiteral("Mensagem");
    default:
        return {};
    }
}

} // namespace importscreen
