/*
 * Presents a BookList as a six-column table for a Qt view, one row per ListedBook in the list's
 * reading order. add and remove wrap the list's own calls in a model reset, so the view rereads
 * every row. The file column also gives the full path as a tooltip.
 */
#include "importscreen/booklistmodel.h"
#include <QFileInfo>

namespace importscreen {

// Only the length is checked: "11222333000181" splits 2+3+3+4+2 into "11.222.333/0001-81", and any
// other fourteen characters are masked the same way.
QString cnpjText(const QString& d) {
    if (d.size() != 14)
        return d;
    return QStringLiteral("%1.%2.%3/%4-%5")
        .arg(d.left(2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2));
}

// This is a reset rather than a row insert because the list re-sorts after adding, so rows already
// shown can move.
QStringList BookListModel::add(const QStringList& files) {
    beginResetModel();
    QStringList unreadable = books_.add(files);
    endResetModel();
    return unreadable;
}

void BookListModel::remove(int row) {
    beginResetModel();
    books_.remove(row);
    endResetModel();
}

int BookListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(books_.rows().size());
}

int BookListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BookListModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the list's size, so an index kept from before a reset yields
    // nothing instead of reading past the end.
    if (!index.isValid() || index.row() >= books_.rows().size())
        return {};
    const ListedBook& row = books_.rows()[index.row()];
    const importer::BookOpening& b = row.opening;
    if (role == Qt::ToolTipRole && index.column() == File)
        return b.file;
    if (role != Qt::DisplayRole)
        return {};
    const QString day = QStringLiteral("dd/MM/yyyy");
    switch (index.column()) {
    case File:
        return QFileInfo(b.file).fileName();
    case CompanyName:
        return b.name;
    case Cnpj:
        return cnpjText(b.cnpj);
    case Period:
        // A book whose placed() is false shows a note that its 0000 record could not be read
        // instead of dates.
        return b.placed()
                   ? QStringLiteral("%1 a %2").arg(b.start.toString(day), b.end.toString(day))
                   : QStringLiteral("registro 0000 ilegível");
    case Finality:
        // Only finality 1 is a substitute; any other value shows as an original.
        return b.finality == 1 ? QStringLiteral("Substituto") : QStringLiteral("Original");
    case Place:
        return row.place > 0 ? QStringLiteral("%1º").arg(row.place)
                             : QStringLiteral("não será lido");
    default:
        return {};
    }
}

QVariant BookListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case File:
        return QStringLiteral("Arquivo");
    case CompanyName:
        return QStringLiteral("Empresa");
    case Cnpj:
        return QStringLiteral("CNPJ");
    case Period:
        return QStringLiteral("Período");
    case Finality:
        return QStringLiteral("Livro");
    case Place:
        return QStringLiteral("Leitura");
    default:
        return {};
    }
}

} // namespace importscreen
