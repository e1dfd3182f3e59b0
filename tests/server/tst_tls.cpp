// The channel encrypted: which server a client trusts, each way a handshake
// is refused and what both sides then say, and a plain peer meeting an
// encrypted one told so at once instead of waiting for a reply.
#include "server/socketserver.h"
#include "suite/core/config.h"
#include "suite/net/netconnection.h"
#include "suite/net/tls.h"
#include "testdb.h"
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Paths of a certificate and its key, plus the fingerprint returned when they were generated.
struct Pair {
    QString cert, key, fingerprint;
};

Pair makePair(const QTemporaryDir& dir, const QString& name, int days) {
    Pair p{dir.filePath(name + ".crt"), dir.filePath(name + ".key"), {}};
    QString why;
    if (!suite::tls::generateSelfSigned(p.cert, p.key, {"localhost", "127.0.0.1"}, days,
                                        p.fingerprint, why))
        qFatal("%s", qPrintable(why));
    return p;
}

// Lines the server logged, from its connections' threads.
struct Log {
    QMutex mutex;
    QStringList lines;
    // Joins under the lock, since connection threads may still be appending lines.
    QString all() {
        const QMutexLocker lock(&mutex);
        return lines.join('\n');
    }
};

} // namespace

class TestTls : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString url;
    // good serves, other is the wrong pin or authority, and expired is the pair already out of
    // date.
    Pair good, other, expired;
    // The configuration as it was at start; callWith replaces the global configuration, and
    // cleanup puts this back after each test.
    suite::Config saved;

    // A server with the given pair (none: plain) on a free loopback port.
    std::unique_ptr<server::SocketServer> serve(const Pair* pair, Log& log, bool required = false) {
        // Any start failure is fatal. The log callback holds log by reference, so the caller's Log
        // must outlive the server; the tests declare it before srv.
        server::SocketServerOptions o;
        o.databaseUrl = url;
        o.port = 0;
        if (pair) {
            o.tlsCertificate = pair->cert;
            o.tlsKey = pair->key;
        }
        // When set, a plain greeting is refused; plainMeetsTls sets it only together with a
        // certificate.
        o.tlsRequired = required;
        o.log = [&log](const QString& line) {
            const QMutexLocker lock(&log.mutex);
            log.lines << line;
        };
        auto srv = std::make_unique<server::SocketServer>(o);
        QString why;
        if (!srv->start(why))
            qFatal("%s", qPrintable(why));
        return srv;
    }

    // One call as a client configured with mode, CA file and fingerprint.
    suite::RemoteResult callWith(quint16 port, const QString& mode, const QString& ca,
                                 const QString& pin) {
        // The socket path and token are cleared so the call goes over TCP without a token, and
        // setConfig comes before the connection is built.
        suite::Config c = saved;
        c.unixSocket.clear();
        c.token.clear();
        c.tls = mode;
        c.tlsCa = ca;
        c.tlsFingerprint = pin;
        c.timeoutMs = 20000;
        suite::setConfig(c);
        suite::TNetConnection net(QStringLiteral("KLT40500.rdmGerArqPrev"));
        net.SetHost(QStringLiteral("127.0.0.1"));
        net.SetPort(port);
        QList<suite::RemoteArg> args{suite::RemoteArg::text(QStringLiteral("01"))};
        return net.AppServer().call(QStringLiteral("GetDadosTecEmpr"), args);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        if (const QString why = srvtest::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QSqlDatabase db = srvtest::openFresh(QStringLiteral("tls"));
        srvtest::buildFixture(db);
        url = srvtest::urlOf(QStringLiteral("tls"));
        good = makePair(dir, "bom", 30);
        other = makePair(dir, "outro", 30);
        expired = makePair(dir, "vencido", -1);
        saved = suite::config();
    }
    void cleanup() { suite::setConfig(saved); }

    // server names the pair served, ca the pair whose certificate file is trusted, pin the pair
    // whose fingerprint is pinned, and refusal a text the error must contain.
    void trust_data() {
        QTest::addColumn<QString>("server");  // bom, vencido
        QTest::addColumn<QString>("ca");      // a certificate file's name, or empty
        QTest::addColumn<QString>("pin");     // bom, outro, vencido, or empty
        QTest::addColumn<QString>("refusal"); // empty: the call goes through
        QTest::newRow("pinned fingerprint") << "bom"
                                            << ""
                                            << "bom"
                                            << "";
        QTest::newRow("pinned, typed in lower case without colons") << "bom"
                                                                    << ""
                                                                    << "bom-typed"
                                                                    << "";
        QTest::newRow("authority file") << "bom"
                                        << "bom"
                                        << ""
                                        << "";
        QTest::newRow("wrong fingerprint") << "bom"
                                           << ""
                                           << "outro"
                                           << "não é a configurada";
        QTest::newRow("unknown authority") << "bom"
                                           << "outro"
                                           << ""
                                           << "não é confirmado pela autoridade";
        QTest::newRow("expired, pinned") << "vencido"
                                         << ""
                                         << "vencido"
                                         << "venceu em";
        QTest::newRow("expired, under its authority") << "vencido"
                                                      << "vencido"
                                                      << ""
                                                      << "venceu em";
        QTest::newRow("nothing trusted yet") << "bom"
                                             << ""
                                             << ""
                                             << "ainda não confia";
    }
    void trust() {
        QFETCH(QString, server);
        QFETCH(QString, ca);
        QFETCH(QString, pin);
        QFETCH(QString, refusal);
        const Pair& used = server == "bom" ? good : expired;
        // "bom" and "bom-typed" both start with "bom", so both map to good.
        const auto pairOf = [&](const QString& name) -> const Pair& {
            return name.startsWith("bom") ? good : name == "outro" ? other : expired;
        };
        QString pinned = pin.isEmpty() ? QString() : pairOf(pin).fingerprint;
        // The pin must still match when written in lower case with the colons removed.
        if (pin == "bom-typed")
            pinned = pinned.toLower().remove(':');
        Log log;
        auto srv = serve(&used, log);
        const suite::RemoteResult r =
            callWith(srv->port(), "ligado", ca.isEmpty() ? QString() : pairOf(ca).cert, pinned);
        if (refusal.isEmpty()) {
            QVERIFY2(r.ok(), qPrintable(r.message));
            QCOMPARE(r.packet.rows.size(), 1);
            return;
        }
        // Every refusal is a Transport error that names TLS, gives the reason and shows the
        // server's own fingerprint.
        QCOMPARE(r.error, suite::RemoteError::Transport);
        QVERIFY2(r.message.contains("conexão segura (TLS)") && r.message.contains(refusal),
                 qPrintable(r.message));
        // The administrator is shown what to pin.
        QVERIFY2(r.message.contains(used.fingerprint), qPrintable(r.message));
        // The server is stopped before its log is read, so the line from the refused connection's
        // thread is already in.
        srv->stop();
        QVERIFY2(log.all().contains("TLS recusado"), qPrintable(log.all()));
    }

    // Each side says what is wrong, without a wait for a reply that cannot
    // come.
    void plainMeetsTls_data() {
        QTest::addColumn<bool>("serverTls");
        QTest::addColumn<QString>("clientMode");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain client, encrypting server") << true << "desligado"
                                                         << "só aceita conexões cifradas"
                                                         << "recusada: saudação sem TLS";
        QTest::newRow("encrypting client, plain server")
            << false << "ligado"
            << "confira se ele tem certificado"
            << "o cliente pediu TLS, mas este servidor não tem certificado";
    }
    void plainMeetsTls() {
        QFETCH(bool, serverTls);
        QFETCH(QString, clientMode);
        QFETCH(QString, said);
        QFETCH(QString, logged);
        Log log;
        // With serverTls the server has good and requires encryption, and the client is plain.
        // Otherwise the server is plain, and the client is encrypting and pins good.
        auto srv = serve(serverTls ? &good : nullptr, log, serverTls);
        const suite::RemoteResult r =
            callWith(srv->port(), clientMode, QString(), serverTls ? QString() : good.fingerprint);
        QCOMPARE(r.error, suite::RemoteError::Transport);
        QVERIFY2(r.message.contains(said), qPrintable(r.message));
        // The message must not be the timeout one, which shows the refusal came at once rather
        // than after waiting for a reply.
        QVERIFY2(!r.message.contains("não respondeu a tempo"), qPrintable(r.message));
        srv->stop();
        QVERIFY2(log.all().contains(logged), qPrintable(log.all()));
    }

    // On the loopback a client with nothing configured stays plain, and a
    // server with a certificate still serves it there.
    void loopbackStaysPlainByDefault() {
        Log log;
        auto srv = serve(&good, log);
        // "auto" with no authority and no pin: on the loopback the client stays plain, and a
        // server that has a certificate but does not require it still serves it.
        const suite::RemoteResult r = callWith(srv->port(), "auto", QString(), QString());
        QVERIFY2(r.ok(), qPrintable(r.message));
    }
};

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
