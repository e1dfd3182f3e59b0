#pragma once
#include <QStringList>
#include <QTextStream>

namespace cli {

// `gerarqprev bases [--servidor HOST:PORTA] [--token-arquivo ARQUIVO] [--json]`:
// the bases (docs/configuration.md, "Bases") with their companies, the
// period of each company's books and its postings; from the settings' own
// databases, or as the server lists them.
int runBases(const QStringList& args, QTextStream& out, QTextStream& err);

struct Options;
// The database a command works on: --banco as given, or the base --base
// names (made first when create says so and it does not exist yet), or the
// settings' default. False, with the message written, for both options at
// once, a bad name, or a base that does not exist.
bool databaseOf(const Options& o, bool create, QString& url, QTextStream& err);

// With --servidor and --base: the server's base of that name, made there
// (CreateBase) when the server lists none, as --base does here. Returns 0,
// or the exit status with the message written (a bad name, a base the server
// would not make).
int serverBaseOf(const Options& o, QTextStream& err);

} // namespace cli
