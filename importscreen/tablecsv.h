#pragma once
#include <QByteArray>

class QAbstractItemModel;

namespace importscreen {

// A table as a spreadsheet set up for Brazil opens it: UTF-8 with its
// byte-order mark (without it the spreadsheet reads the accents as
// Windows-1252), fields separated by ";" (the comma is the decimal sign),
// lines ending in CR LF; a field holding ";", a quote or a line end is
// quoted, its quotes doubled. The headers first, then the rows in the
// model's order as displayed.
QByteArray tableCsv(const QAbstractItemModel& model);

} // namespace importscreen
