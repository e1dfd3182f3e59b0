#include "cli/importar.h"
#include "cli/bases.h"
#include "cli/commands.h"
#include "cli/importprint.h"
#include "cli/options.h"
#include "cli/serverconnection.h"
#include "cli/stopsignals.h"
#include "db/dbgeral.h"
#include "importclient/remoteimport.h"
#include "importer/importbooks.h"
#include "server/localserver.h"
#include "suite/core/utils.h"
#include "suite/net/netconnection.h"
#include <QFileInfo>
#include <QSqlDatabase>
#include <memory>

namespace cli {
namespace {

// The books imported here, into the database the options name.
int importHere(const Options& o, const QString& company, bool simulate, QTextStream& out,
               QTextStream& err, bool terminal) {
    // A new base is made for an import, never for a simulation.
    QString url;
    if (!databaseOf(o, !simulate, url, err))
        return ExitUsage;
    const QString connection = QStringLiteral("gerarqprev-importar");
    importer::ImportReport report;
    {
        QSqlDatabase db;
        // The reconciliation asks the server's own methods, on this
        // connection and inside the import's transaction.
        std::unique_ptr<server::LocalServer> methods;
        try {
            db = db::open(url, connection);
            methods = std::make_unique<server::LocalServer>(db);
            methods->setSnapshots(false);
        } catch (const std::exception& e) {
            err << "erro no banco de dados: " << QString::fromUtf8(e.what()) << "\n";
            methods.reset();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            return ExitDatabase;
        }
        ImportProgressPrinter progress(err, terminal);
        const StopSignals stopSignals;
        report = importer::importBooks(
            db, *methods, o.positional, {company, simulate},
            {[&progress](const importer::ImportProgress& p) { progress.show(p); },
             &StopSignals::requested,
             {}});
        progress.done();
        methods.reset();
        db = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(connection);
    return printImportReport(report, company, out, err);
}

// The books sent to the application server, which imports them into the
// connection's base.
int importThere(const Options& o, const QString& company, bool simulate, QTextStream& out,
                QTextStream& err, bool terminal) {
    if (const int status = serverBaseOf(o, err); status != ExitOk)
        return status;
    const std::unique_ptr<suite::TNetConnection> net = serverConnection(o, err);
    if (!net)
        return ExitUsage;
    ImportProgressPrinter progress(err, terminal);
    importclient::RemoteObserver observer;
    observer.progress = [&progress](const importclient::RemoteProgress& p) {
        using Stage = importclient::RemoteProgress::Stage;
        switch (p.stage) {
        case Stage::Sending:
            progress.show(QStringLiteral("enviando"), p.file, p.percent, 0);
            return;
        case Stage::Reading:
            progress.show(QStringLiteral("lendo"), p.file, p.percent, p.line);
            return;
        case Stage::Reconciling:
            progress.step(QStringLiteral("conferindo com os métodos do servidor..."));
            return;
        }
    };
    observer.cancelled = &StopSignals::requested;
    const StopSignals stopSignals;
    const importclient::RemoteImportResult r =
        importclient::importRemote(*net, o.positional, {company, simulate, {}}, observer);
    progress.done();
    using Status = importclient::RemoteImportResult::Status;
    switch (r.status) {
    case Status::Done:
        return printImportReport(r.report, company, out, err);
    case Status::Cancelled:
        err << r.message << "\n";
        return ExitCancelled;
    case Status::Refused:
        err << r.message << "\n";
        return ExitCheck;
    case Status::NotOffered:
    case Status::Busy:
    case Status::Lost:
        break;
    }
    err << "erro: " << r.message << "\n";
    if (!net->LastError().isEmpty())
        err << "  detalhe: " << net->LastError() << "\n";
    return ExitServer;
}

} // namespace

int runImportar(const QStringList& args, QTextStream& out, QTextStream& err, bool terminal) {
    if (args.isEmpty() || args.front() != QLatin1String("ecd")) {
        err << "gerarqprev: importar espera o formato de origem: importar ecd ...\n" << usage();
        return ExitUsage;
    }
    Options o;
    if (!parse(args.mid(1),
               {QStringLiteral("--empresa"), QStringLiteral("--banco"), QStringLiteral("--base"),
                QStringLiteral("--servidor"), QStringLiteral("--token"),
                QStringLiteral("--token-arquivo")},
               {QStringLiteral("--simular")}, o, err, true))
        return ExitUsage;
    const QString typedCompany = o.value("--empresa").trimmed();
    if (typedCompany.isEmpty() || typedCompany.size() > 2) {
        err << "gerarqprev: informe --empresa com o código da empresa (até 2 caracteres)\n";
        return ExitUsage;
    }
    if (o.positional.isEmpty()) {
        err << "gerarqprev: informe os arquivos da ECD a importar\n" << usage();
        return ExitUsage;
    }
    const bool remote = o.has("--servidor");
    if (remote && o.has("--banco")) {
        err << "gerarqprev: use --banco ou --servidor, não ambos\n";
        return ExitUsage;
    }
    if (!remote && (o.has("--token") || o.has("--token-arquivo"))) {
        err << "gerarqprev: --token e --token-arquivo acompanham --servidor\n";
        return ExitUsage;
    }
    if (o.has("--token") && o.has("--token-arquivo")) {
        err << "gerarqprev: use --token-arquivo ou --token, não ambos\n";
        return ExitUsage;
    }
    for (const QString& file : o.positional) {
        const QFileInfo fi(file);
        if (!fi.isFile() || !fi.isReadable()) {
            err << "gerarqprev: arquivo não encontrado ou sem permissão de leitura: " << file
                << "\n";
            return ExitUsage;
        }
    }
    const bool simulate = o.flags.contains(QStringLiteral("--simular"));
    const QString company = suite::Ajusta(typedCompany, 2);
    return remote ? importThere(o, company, simulate, out, err, terminal)
                  : importHere(o, company, simulate, out, err, terminal);
}

} // namespace cli
