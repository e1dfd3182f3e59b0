// bench_bases [BASES] [--em-uso N]: what bases cost a server. Makes BASES
// small bases (default 100) in a folder, then against a gerarqprev-server
// process: the greeting's time without a base and naming one (mean of 200
// connections each), and the server's resident memory with N connections
// (default 10) open on the default base against N open on N bases, each
// after one call.
#include "bench/common/benchutil.h"
#include "db/bases.h"
#include "db/dbgeral.h"
#include "demo/demo.h"
#include "suite/net/netconnection.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>

namespace {

// Only configures the connection; it does not connect. greetingMs connects with
// SetConnected(true), and residentWith goes straight to a call.
std::unique_ptr<suite::TNetConnection> connectTo(quint16 port, const QString& base) {
    auto net = std::make_unique<suite::TNetConnection>(QStringLiteral("KLT40500.rdmGerArqPrev"));
    net->SetHost(QStringLiteral("127.0.0.1"));
    net->SetPort(port);
    net->SetSocketPath(QString());
    net->SetToken(QString());
    // An empty base name leaves the server on its default base.
    net->SetBase(base);
    return net;
}

// Mean milliseconds from connecting to a welcome.
double greetingMs(quint16 port, const QString& base, int times) {
    QElapsedTimer t;
    t.start();
    // Each pass builds a new connection object that dies at the end of the pass, so every one of
    // the times measures a fresh greeting. The first failure returns -1, which the caller prints
    // as it is.
    for (int i = 0; i < times; ++i) {
        auto net = connectTo(port, base);
        net->SetConnected(true);
        if (!net->Connected())
            return -1;
    }
    // For example, 200 greetings in 0.5 s give 2.5 ms.
    return bench::seconds(t) * 1000.0 / times;
}

// The server's resident memory (kB) once n connections hold a call's worth
// of their base (names[i % size], or the default when names is empty).
qint64 residentWith(QProcess& srv, quint16 port, const QStringList& names, int n) {
    // The vector keeps all n connections open until the memory is read; they are released on
    // return.
    std::vector<std::unique_ptr<suite::TNetConnection>> open;
    for (int i = 0; i < n; ++i) {
        // With 10 connections and 10 names each connection gets its own base. With 3 names the
        // bases repeat as 0, 1, 2, 0 and so on.
        open.push_back(connectTo(port, names.isEmpty() ? QString() : names[i % names.size()]));
        QList<suite::RemoteArg> none;
        // One GetPlanContas call per connection makes the server actually read from that base. A
        // failed call makes the whole result -1.
        if (!open.back()->AppServer().call(QStringLiteral("GetPlanContas"), none).ok())
            return -1;
    }
    // The server gets a moment before its VmRSS is read.
    QThread::msleep(200);
    return bench::procStatusKb("VmRSS", srv.processId());
}

// Always passes --token with an empty value, and adds --bases only when a folder is given. True
// only when the process starts within 5 s and bench::waitForServer succeeds on the port.
bool startServer(QProcess& srv, const QString& database, const QString& bases, quint16 port,
                 const QString& log) {
    bench::startServer(srv, database, port, log,
                       bases.isEmpty() ? QStringList{QStringLiteral("--token"), QString()}
                                       : QStringList{QStringLiteral("--token"), QString(),
                                                     QStringLiteral("--bases"), bases});
    return srv.waitForStarted(5000) && bench::waitForServer(port);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bench::Options o =
        bench::options(app.arguments().mid(1), 100, {}, {QStringLiteral("--em-uso")});
    // The positional count here is the number of bases, kept at 1 or more.
    const int count = std::max(1, o.postings);
    // Defaults to 10 when --em-uso is absent, and is kept at 1 or more.
    const int inUse = std::max(1, o.values.value(QStringLiteral("--em-uso"), "10").toInt());
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("padrao.db"));
    const QString folder = dir.filePath(QStringLiteral("bases"));
    QElapsedTimer made;
    made.start();
    QStringList names;
    const db::Bases bases(folder, database);
    // A one-element loop: the default database is migrated and given the same 200-posting demo as
    // each named base, so both servers hold bases of one size.
    for (const QString& url : {database}) {
        QSqlDatabase d = db::open(url, QStringLiteral("bench"));
        db::applyMigrations(d);
        demo::makeDemo(d, 200);
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    for (int i = 0; i < count; ++i) {
        // The number is zero-padded to three digits, so i = 7 gives "cliente-007".
        names << QStringLiteral("cliente-%1").arg(i, 3, 10, QLatin1Char('0'));
        // create returns the new base's url, opened right after under the reused "bench"
        // connection name.
        const QString url = bases.create(names.back());
        {
            QSqlDatabase d = db::open(url, QStringLiteral("bench"));
            demo::makeDemo(d, 200);
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    }
    std::printf("%d bases of 200 postings made in %.1f s\n", count, bench::seconds(made));

    const quint16 port = bench::freePort();
    QProcess one;
    // The first server is started without --bases, so it has only the default base.
    if (!startServer(one, database, QString(), port, dir.filePath(QStringLiteral("um.log"))))
        return 1;
    const double plainMs = greetingMs(port, QString(), 200);
    const qint64 oneKb = residentWith(one, port, {}, inUse);
    one.terminate();
    // The first server is stopped, waiting up to 10 s, before the second starts on its own port.
    one.waitForFinished(10000);

    const quint16 port2 = bench::freePort();
    QProcess many;
    if (!startServer(many, database, folder, port2, dir.filePath(QStringLiteral("muitas.log"))))
        return 1;
    // Names the middle base; 100 bases give "cliente-050". count is at least 1, so the index is
    // always in range.
    const double baseMs = greetingMs(port2, names.value(count / 2), 200);
    // Takes the first inUse names, or all of them when there are fewer bases than connections, in
    // which case residentWith reuses them in turn.
    const qint64 manyKb = residentWith(many, port2, names.mid(0, inUse), inUse);
    many.terminate();
    many.waitForFinished(10000);

    std::printf("greeting, default base:   %.2f ms\n", plainMs);
    std::printf("greeting, naming a base:  %.2f ms (+%.2f ms)\n", baseMs, baseMs - plainMs);
    std::printf("server resident, %d connections on the default base: %.1f MB\n", inUse,
                double(oneKb) / 1024.0);
    // min(inUse, count) is the number of distinct bases actually held. The ratio prints 0 when the
    // single-base reading was not positive, for example -1 after a failed call.
    std::printf("server resident, %d connections on %d of %d bases:    %.1f MB (x%.2f)\n", inUse,
                std::min(inUse, count), count, double(manyKb) / 1024.0,
                oneKb > 0 ? double(manyKb) / double(oneKb) : 0.0);
    return 0;
}
