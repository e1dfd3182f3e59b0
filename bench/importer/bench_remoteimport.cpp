// bench_remoteimport [POSTINGS]: writes a consistent book of POSTINGS
// postings (default 1,000,000) with the test books' writer, imports it here
// (importBooks on a SQLite file, as `gerarqprev importar ecd --banco` does)
// and through a gerarqprev-server on the loopback into another (the files
// sent, spooled and imported by the server), and prints both times, their
// ratio and the server's peak memory.
#include "bench/common/benchutil.h"
#include "db/dbgeral.h"
#include "importclient/remoteimport.h"
#include "importer/importbooks.h"
#include "server/localserver.h"
#include "suite/net/netconnection.h"
#include "tests/ecdbooks/ecdbookwriter.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bench::Options o = bench::options(app.arguments().mid(1), 1000000);
    QTemporaryDir dir;
    QElapsedTimer t;

    // The number of analytic accounts is fixed at 300 here; only the posting count comes from the
    // arguments.
    ecdtest::LedgerPlan plan;
    plan.postings = o.postings;
    plan.analyticAccounts = 300;
    const QString book = dir.filePath(QStringLiteral("livro.txt"));
    t.start();
    // Writing the book is timed only for the printout; neither import time includes it.
    const ecdtest::WrittenBook written = ecdtest::EcdLedger(plan).write(book);
    std::printf("livro de %lld partidas, %.1f MiB, escrito em %.2f s\n",
                static_cast<long long>(written.postings), double(written.bytes) / 1048576.0,
                bench::seconds(t));

    // Here.
    double here = 0;
    {
        const QString name = QStringLiteral("aqui");
        importer::ImportOutcome outcome;
        {
            // Its own block destroys the handle before removeDatabase releases the "aqui"
            // connection.
            QSqlDatabase d = db::open(dir.filePath(QStringLiteral("aqui.db")), name);
            server::LocalServer methods(d);
            methods.setSnapshots(false);
            // The timer restarts after the database is opened and the server methods are built, so
            // here covers importBooks alone.
            t.restart();
            outcome = importer::importBooks(d, methods, {book}, {QStringLiteral("01")}).outcome;
            here = bench::seconds(t);
            d.close();
        }
        QSqlDatabase::removeDatabase(name);
        // The outcome is checked only after the connection is removed, so a failure exits without
        // a live handle.
        if (outcome != importer::ImportOutcome::Imported) {
            std::fprintf(stderr, "a importação local falhou\n");
            return 1;
        }
    }

    // Through the server.
    const quint16 port = bench::freePort();
    QProcess srv;
    // The server keeps its own SQLite file and log in the temporary folder, apart from the local
    // import's "aqui.db".
    bench::startServer(srv, dir.filePath(QStringLiteral("servidor.db")), port,
                       dir.filePath(QStringLiteral("servidor.log")));
    if (!bench::waitForServer(port)) {
        std::fprintf(stderr, "o servidor não subiu\n");
        return 1;
    }
    // Resident memory is read before any import, as the idle baseline printed beside the peak.
    const qint64 idleKb = bench::procStatusKb("VmRSS", srv.processId());
    suite::TNetConnection net(QStringLiteral("KLT40500.rdmGerArqPrev"));
    net.SetHost(QStringLiteral("127.0.0.1"));
    net.SetPort(port);
    net.SetSocketPath(QString());
    net.SetToken(QString());
    net.SetBase(QString());
    double sent = 0;
    importclient::RemoteObserver observer;
    // Stores the elapsed time when the Sending stage reports its last byte. Because t is captured
    // by reference and restarted just before importRemote, "envio" is the time from the start
    // until everything was sent.
    observer.progress = [&](const importclient::RemoteProgress& p) {
        if (p.stage == importclient::RemoteProgress::Stage::Sending && p.bytes == p.totalBytes)
            sent = bench::seconds(t);
    };
    t.restart();
    const importclient::RemoteImportResult r =
        importclient::importRemote(net, {book}, {QStringLiteral("01"), false, {}}, observer);
    const double there = bench::seconds(t);
    // The peak is read before terminate, while the server process still exists.
    const qint64 serverPeakKb = bench::peakKb(srv.processId());
    srv.terminate();
    srv.waitForFinished();
    // The exchange must finish (Done), and the import the server reports must also be Imported.
    if (r.status != importclient::RemoteImportResult::Status::Done ||
        r.report.outcome != importer::ImportOutcome::Imported) {
        std::fprintf(stderr, "a importação remota falhou: %s\n", qPrintable(r.message));
        return 1;
    }
    std::printf("importação aqui                 %7.2f s\n", here);
    std::printf("importação pelo servidor        %7.2f s  (envio %.2f s)\n", there, sent);
    // For example, 30 s through the server against 20 s here prints 1.50.
    std::printf("pelo servidor / aqui            %7.2f\n", there / here);
    std::printf("pico de memória do servidor     %7.1f MB  (ocioso %.1f MB)\n",
                double(serverPeakKb) / 1024.0, double(idleKb) / 1024.0);
    std::printf("pico de memória deste processo  %7.1f MB\n", double(bench::peakKb()) / 1024.0);
    return 0;
}
