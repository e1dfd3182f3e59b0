#pragma once
#include <QStringList>
#include <QTextStream>

namespace cli {

// `gerarqprev bases [--servidor HOST:PORTA] [--token-arquivo ARQUIVO] [--json]`:
// the bases (docs/configuration.md, "Bases") with their companies, the
// period of each company's books and its postings; from the settings' own
// databases, or as the server lists them.
int runBases(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace cli
