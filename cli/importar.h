#pragma once
#include <QStringList>
#include <QTextStream>

namespace cli {

// `gerarqprev importar ecd ...`: args are the arguments after "importar".
// terminal: progress as a bar redrawn in place; otherwise plain lines.
int runImportar(const QStringList& args, QTextStream& out, QTextStream& err, bool terminal);

} // namespace cli
