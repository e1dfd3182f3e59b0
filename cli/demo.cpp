/*
 * Builds the demonstration database when a local file path is missing, then runs gerar on it with
 * a fixed argument list. A path that starts with postgresql: or already exists is used as it is,
 * so an existing database is not rebuilt. The demo connection is removed on both the success and
 * the failure path before gerar opens its own.
 */
#include "cli/demo.h"
#include "cli/commands.h"
#include "cli/gerar.h"
#include "cli/options.h"
#include "db/dbgeral.h"
#include "demo/demo.h"
#include "suite/core/config.h"
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>

namespace cli {

int runDemo(const QStringList& args, QTextStream& out, QTextStream& err) {
    Options o;
    if (!parse(args, {QStringLiteral("--banco"), QStringLiteral("--lancamentos")},
               {QStringLiteral("--silencioso")}, o, err))
        return ExitUsage;
    // When --lancamentos is absent, 0 is what goes to makeDemo. A value postingsOption rejects
    // gives nullopt and a usage error.
    const std::optional<int> postings =
        o.has("--lancamentos") ? demo::postingsOption(o.value("--lancamentos")) : 0;
    if (!postings) {
        err << "gerarqprev demo: --lancamentos deve ser um número positivo\n";
        return ExitUsage;
    }
    const QString path = o.has("--banco") ? o.value("--banco") : suite::Config::defaultDatabase();
    try {
        // Only a missing file is created, and its parent directory is made first so that the open
        // can create the file there.
        if (!path.startsWith(QStringLiteral("postgresql:")) && !QFileInfo::exists(path)) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QSqlDatabase db = db::open(path, QStringLiteral("gerarqprev-demo"));
            db::applyMigrations(db);
            demo::makeDemo(db, *postings);
            db.close();
        }
        // db has gone out of scope with the block, so the connection is no longer in use and can
        // be removed; this also runs when no build was needed.
        QSqlDatabase::removeDatabase(QStringLiteral("gerarqprev-demo"));
    } catch (const std::exception& e) {
        // Unwinding has already destroyed db, so removal is possible here as well. A build failure
        // then exits with ExitServer (2).
        QSqlDatabase::removeDatabase(QStringLiteral("gerarqprev-demo"));
        err << "erro: " << QString::fromUtf8(e.what()) << "\n";
        return ExitServer;
    }
    // Company 01 for the whole of 2025, written to MANAD_01_2025.txt relative to the current
    // directory, replacing any existing file because of --substituir.
    const QStringList gerar = {"--banco",         path,         "--saida",      "MANAD_01_2025.txt",
                               "--empresa",       "01",         "--inicio",     "01/01/2025",
                               "--fim",           "31/12/2025", "--apuracao",   "31/12/2025",
                               "--contab-inicio", "01/01/2025", "--contab-fim", "31/12/2025",
                               "--info-inicio",   "01/01/2025", "--info-fim",   "31/12/2025",
                               "--cargo",         "Contador",   "--substituir"};
    // --silencioso is passed on. --banco is always given, so gerar runs against the server in this
    // process.
    return runGerar(o.flags.contains(QStringLiteral("--silencioso"))
                        ? gerar + QStringList{QStringLiteral("--silencioso")}
                        : gerar,
                    out, err);
}

} // namespace cli
