/*
 * Writes every header and cell of a model's top level as delimited text, each value passed through
 * one quoting rule.
 */
#include "importscreen/tablecsv.h"
#include <QAbstractItemModel>
#include <QStringList>

namespace importscreen {
namespace {

// Text without a separator, quote or line end passes unchanged. a"b;c becomes "a""b;c".
QString field(QString text) {
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace

QByteArray tableCsv(const QAbstractItemModel& model) {
    QString out;
    QStringList cells;
    // Counts and indexes use the root, so a tree model gives only its top-level rows.
    for (int c = 0; c < model.columnCount(); ++c)
        cells.append(field(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
    out += cells.join(u';') + QStringLiteral("\r\n");
    for (int r = 0; r < model.rowCount(); ++r) {
        cells.clear();
        for (int c = 0; c < model.columnCount(); ++c)
            cells.append(field(model.data(model.index(r, c), Qt::DisplayRole).toString()));
        out += cells.join(u';') + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace importscreen
