#pragma once
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <span>

// The commands of `gerarqprev`, one file each (gerar.cpp, demo.cpp,
// importar.cpp, cadastro.cpp; validar is the validator's), and the table
// that finds them.
namespace cli {

// Exit statuses of every command (docs/cli.md). 3 is where the command's
// result goes failing: gerar's destination, importar's and cadastro's
// database.
enum ExitStatus {
    ExitOk = 0,
    ExitCheck = 1,     // gerar: a parameter failed a check, or the file exists without
                       // --substituir; importar: refused for the books' content
    ExitServer = 2,    // the application server failed or could not be reached
    ExitFile = 3,      // gerar: the destination could not be written
    ExitDatabase = 3,  // importar, cadastro: the database failed; nothing changed
    ExitUsage = 4,     // bad command line
    ExitCancelled = 5, // stopped before the end; the destination or the database untouched
};

struct Command {
    const char* name;
    // Its lines of the usage: the synopsis (continuation lines indented as
    // printed) and, when it has them, its options, printed after every
    // command's synopsis.
    const char* synopsis;
    const char* options;
    int (*run)(const QStringList& args, QTextStream& out, QTextStream& err);
};

std::span<const Command> commands();

// The program's usage, every command in it; one command's (its synopsis and
// its options), or the whole for a command it does not know.
QString usage();
QString usageOf(const QString& command);

// The whole program: args without the program name.
int runMain(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace cli
