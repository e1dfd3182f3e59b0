#include "cli/commands.h"
#include "cli/options.h"
#include "suite/data/dbdefault.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    suite::installDatabaseDefault();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    args.removeFirst();
    int status = 0;
    // Answered before any command runs, so they never touch a database.
    if (args.size() == 1 && args[0] == QLatin1String("--version"))
        out << "gerarqprev " GERARQPREV_VERSION "\n";
    else if (args.size() > 1 && cli::asksHelp(args.mid(1)))
        out << cli::usageOf(args[0]);
    else
        status = cli::runMain(args, out, err);
    out.flush();
    err.flush();
    return status;
}
