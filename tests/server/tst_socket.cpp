// The socket server end to end: real connections, several at once, hostile
// input, wrong tokens, lost connections.
#include "../rawchannel.h"
#include "server/localserver.h"
#include "server/socketserver.h"
#include "suite/core/config.h"
#include "suite/net/netconnection.h"
#include "suite/net/protocol.h"
#include "testdb.h"
#include <QCborArray>
#include <QCborMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <sys/socket.h>
#include <thread>

using suite::RemoteArg;
using suite::RemoteError;
using Args = QList<RemoteArg>;
namespace proto = suite::proto;

namespace {
// Token the shared server in initTestCase is started with; client() and the Raw greetings send it
// by default, and wrongTokenIsRefused expects any other string to be refused.
const QString kToken = QStringLiteral("segredo");

// Company "01" and the whole of 2025, built anew on each call so the remote call and the
// in-process one never share one argument list.
Args period() {
    return {RemoteArg::text("01"), RemoteArg::date(QDate(2025, 1, 1)),
            RemoteArg::date(QDate(2025, 12, 31))};
}

// A raw client that speaks frames by hand.
struct Raw {
    // Default-constructed and only usable once connect() has attached a live socket to it.
    proto::FrameChannel ch;
    // The QTcpSocket ends when connect returns, so ch must keep the connection on its own once
    // attachSocket succeeds; connectionLostMidCallIsAnError relies on the same thing.
    bool connect(quint16 port) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        return s.waitForConnected(5000) && attachSocket(ch, s);
    }
    // Unlike sendRaw, write turns the payload into a frame before sending it; 5000 ms bounds the
    // wait.
    bool send(const QByteArray& payload) { return ch.write(payload, 5000); }
    // Bytes as they are, not made a frame.
    bool sendRaw(const QByteArray& bytes) {
        // send may write fewer bytes than asked, so the loop resumes from at; MSG_NOSIGNAL makes a
        // peer that has already closed return an error instead of raising SIGPIPE in the test
        // process.
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::send(ch.descriptor(), bytes.constData() + at,
                                     static_cast<size_t>(bytes.size() - at), MSG_NOSIGNAL);
            // An error or a zero-byte write, as when the server has closed the connection, ends
            // the send as a failure.
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }
    // Only IoStatus::Ok counts, so a timeout and a closed connection both give false.
    bool receive(QByteArray& payload) { return ch.read(payload, 5000) == proto::IoStatus::Ok; }
    bool closedByServer() { return closedByPeer(ch); }
    // A welcome that decodes as a refusal, such as a wrong token or a server with no free place,
    // makes greet return false even though a reply arrived.
    bool greet(const QString& token) {
        proto::Hello h;
        h.token = token;
        QByteArray p;
        return send(proto::encodeHello(h)) && receive(p) && proto::decodeWelcome(p).ok();
    }
    // No frame within the read limit becomes a Transport error and an undecodable frame an
    // Internal one carrying the decoder's text; otherwise the server's own result is returned,
    // error included, and the reply id is not checked.
    suite::RemoteResult reply() {
        QByteArray p;
        if (!receive(p))
            return suite::RemoteResult::failure(RemoteError::Transport, "no reply");
        quint64 id = 0;
        suite::RemoteResult r;
        QString err;
        if (!proto::decodeReply(p, id, r, err))
            return suite::RemoteResult::failure(RemoteError::Internal, err);
        return r;
    }
};
} // namespace

// Most tests use one server started in initTestCase on both TCP and a Unix socket. The limits and
// parts tests start their own with other options. local answers the same calls in process on the
// same database, so its packets are the expected ones.
class TestSocket : public QObject {
    Q_OBJECT
    const QString conn = QStringLiteral("srv-socket");
    std::unique_ptr<server::SocketServer> srv;
    std::unique_ptr<server::LocalServer> local;
    QTemporaryDir dir;
    // Filled by the server's log callback, possibly from connection threads, hence logMutex; the
    // last test reads it after the others have produced lines.
    QStringList logLines;
    QMutex logMutex;

    // A TCP client to the shared server. The socket path is set empty, as every TCP client in
    // these tests does, and the 10 s timeout leaves room for slow calls.
    std::unique_ptr<suite::TNetConnection> client(const QString& token = kToken) {
        auto c = std::make_unique<suite::TNetConnection>(QStringLiteral("KLT40500.rdmGerArqPrev"));
        c->SetHost(QStringLiteral("127.0.0.1"));
        c->SetPort(srv->port());
        c->SetSocketPath(QString());
        c->SetToken(token);
        c->SetTimeoutMs(10000);
        return c;
    }

private slots:
    void initTestCase() {
        suite::config(); // loaded once, before any thread reads it
        // A fresh database with the fixture. local uses this handle directly, while the socket
        // server reaches the same data through its URL.
        QSqlDatabase db = srvtest::openFresh(conn);
        srvtest::buildFixture(db);
        local = std::make_unique<server::LocalServer>(db);
        server::SocketServerOptions o;
        o.databaseUrl = srvtest::urlOf(conn);
        o.port = 0;
        o.token = kToken;
        o.unixSocket = dir.filePath(QStringLiteral("srv.sock"));
        // Bounds the server's wait for a hello; aStalledClientDoesNotBlockOthers opens a
        // connection that never sends one.
        o.helloTimeoutMs = 3000;
        // The callback may run on the server's threads, so each append takes logMutex.
        o.log = [this](const QString& l) {
            QMutexLocker lock(&logMutex);
            logLines << l;
        };
        srv = std::make_unique<server::SocketServer>(o);
        QString why;
        QVERIFY2(srv->start(why), qPrintable(why));
        QVERIFY(srv->port() != 0);
    }
    void cleanupTestCase() {
        // The servers are released first, so nothing is still serving from the database when
        // dropAll removes it.
        srv.reset();
        local.reset();
        srvtest::dropAll(conn);
    }

    void tcpAnswersAsInProcess() {
        auto c = client();
        // Connects eagerly, so Connected() checks that the greeting succeeded before any call is
        // made.
        c->SetConnected(true);
        QVERIFY(c->Connected());
        Args a = period(), b = period();
        const suite::RemoteResult wire = c->AppServer().call(QStringLiteral("GetLancCont"), a);
        QVERIFY2(wire.ok(), qPrintable(wire.message));
        // The packet that arrives over the wire must equal the in-process one exactly, rows and
        // all.
        QCOMPARE(wire.packet, local->call(QStringLiteral("GetLancCont"), b).packet);
        Args s = period(), s2 = period();
        const suite::RemoteResult saldo = c->AppServer().call(QStringLiteral("getsaldmens"), s);
        QCOMPARE(saldo.packet, local->call(QStringLiteral("getsaldmens"), s2).packet);
    }

    void unixSocketAnswers() {
        // Only the socket path is set, so this call goes through the Unix socket the shared server
        // opened in initTestCase.
        suite::TNetConnection c;
        c.SetSocketPath(dir.filePath(QStringLiteral("srv.sock")));
        c.SetToken(kToken);
        Args a{RemoteArg::text("01")};
        const suite::RemoteResult r = c.AppServer().call(QStringLiteral("GetDadosTecEmpr"), a);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.packet.rows.size(), 1);
    }

    void byReferenceTextsTravelBack() {
        auto c = client();
        // The two textRef arguments must come back in r.byRef, in their order, and the caller's
        // own list must still hold the value it sent.
        Args a{RemoteArg::text("01"), RemoteArg::textRef("4.1.01"), RemoteArg::textRef("T"),
               RemoteArg::date(QDate(2025, 12, 31))};
        const suite::RemoteResult r = c->AppServer().call(QStringLiteral("GetSaldAntEnc"), a);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.byRef, (QStringList{"4.1.01", "T"}));
        QCOMPARE(a[1].value.toString(), QStringLiteral("4.1.01"));
    }

    void serverErrorsReachTheClient() {
        auto c = client();
        // "ZZ" is not a company in the fixture, so the error must arrive in the result as NotFound
        // rather than as a dropped connection.
        Args a{RemoteArg::text("ZZ")};
        QCOMPARE(c->AppServer().call(QStringLiteral("GetDadosCont"), a).error,
                 RemoteError::NotFound);
        Args none;
        QCOMPARE(c->AppServer().call(QStringLiteral("Nada"), none).error,
                 RemoteError::UnknownMethod);
        // Same connection, still serving.
        Args ok{RemoteArg::text("01")};
        QVERIFY(c->AppServer().call(QStringLiteral("GetDadosCont"), ok).ok());
    }

    // Four threads each make 50 calls on their own connection. good counts only replies that
    // exactly match the in-process packet, so 4 × 50 = 200 means no call failed and no two replies
    // were mixed up.
    void severalClientsAtOnce() {
        Args ref{RemoteArg::text("01"),
                 RemoteArg::date(QDate(2025, 1, 1)),
                 RemoteArg::date(QDate(2025, 1, 31)),
                 RemoteArg::text(""),
                 RemoteArg::text("T"),
                 RemoteArg::text("1.1.01")};
        const suite::DataPacket expected = local->call(QStringLiteral("getcreddeb"), ref).packet;
        const quint16 port = srv->port();
        std::atomic<int> good{0};
        std::vector<std::thread> threads;
        threads.reserve(4);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, port] {
                suite::TNetConnection c;
                c.SetHost(QStringLiteral("127.0.0.1"));
                c.SetPort(port);
                c.SetSocketPath(QString());
                c.SetToken(kToken);
                for (int i = 0; i < 50; ++i) {
                    // A fresh copy of ref for each call, so anything written back into the
                    // arguments never carries over to the next call.
                    Args a = ref;
                    const suite::RemoteResult r =
                        c.AppServer().call(QStringLiteral("getcreddeb"), a);
                    if (r.ok() && r.packet == expected)
                        ++good;
                }
            });
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(good.load(), 200);
    }

    void aStalledClientDoesNotBlockOthers() {
        Raw half; // greets, then sends half a request and stops
        QVERIFY(half.connect(srv->port()));
        QVERIFY(half.greet(kToken));
        // The request is framed by hand (id 1, no arguments) so it can be split in two; the first
        // half leaves that connection waiting inside a frame.
        const QByteArray req = proto::frame(proto::encodeRequest({1, "GetPlanContas", {}}));
        QVERIFY(half.sendRaw(req.left(req.size() / 2)));
        Raw silent; // never greets
        QVERIFY(silent.connect(srv->port()));
        auto c = client();
        Args none;
        // This call must succeed while one connection holds half a frame and another has never
        // greeted.
        QVERIFY(c->AppServer().call(QStringLiteral("GetPlanContas"), none).ok());
        // The stalled one is still served once it finishes its request.
        QVERIFY(half.sendRaw(req.mid(req.size() / 2)));
        QVERIFY(half.reply().ok());
    }

    // A cap on connections, a deadline for a frame in transit and an idle
    // limit: none of them lets a client hold the server's threads forever.
    void limitsEndConnections() {
        // This server has no token, which is why its clients greet with an empty string. It allows
        // two connections, cuts a frame not finished within 200 ms and closes a connection idle
        // for 400 ms.
        server::SocketServerOptions o;
        o.databaseUrl = srvtest::urlOf(conn);
        o.port = 0;
        o.maxConnections = 2;
        o.frameDeadlineMs = 200;
        o.idleCloseMs = 400;
        server::SocketServer limited(o);
        QString why;
        QVERIFY2(limited.start(why), qPrintable(why));

        Raw first, second, third;
        QVERIFY(first.connect(limited.port()) && first.greet(QString()));
        QVERIFY(second.connect(limited.port()) && second.greet(QString()));
        // The third connection is still accepted at TCP level; the refusal only comes back as the
        // reply to its hello.
        QVERIFY(third.connect(limited.port()));
        QVERIFY(third.send(proto::encodeHello(proto::Hello{})));
        QByteArray p;
        QVERIFY(third.receive(p));
        const suite::RemoteResult busy = proto::decodeWelcome(p);
        QVERIFY(!busy.ok());
        // The refusal must say the server is busy (the "ocupado" text), not just fail.
        QVERIFY2(busy.message.contains(QStringLiteral("ocupado")), qPrintable(busy.message));

        // Half a frame, then nothing: cut at the frame deadline.
        QVERIFY(first.sendRaw(QByteArray("\x00\x00", 2)));
        QVERIFY(first.closedByServer());
        // Nothing at all: closed once idle.
        QVERIFY(second.closedByServer());

        // Their places are free again.
        bool greeted = false;
        // Up to 50 attempts 50 ms apart, about 2.5 s in all, because the server may free the
        // places a little after the client sees them closed.
        for (int i = 0; i < 50 && !greeted; ++i) {
            Raw again;
            greeted = again.connect(limited.port()) && again.greet(QString());
            if (!greeted)
                QTest::qWait(50);
        }
        QVERIFY(greeted);
    }

    void wrongTokenIsRefused() {
        auto c = client(QStringLiteral("errado"));
        // With ThrowException set, a failed greeting must throw; once it is cleared, the same
        // failure only leaves the connection disconnected.
        c->ThrowException = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, c->SetConnected(true));
        QVERIFY(!c->Connected());
        c->ThrowException = false;
        c->SetConnected(true); // silent
        QVERIFY(!c->Connected());
        Args none;
        const suite::RemoteResult r = c->AppServer().call(QStringLiteral("GetPlanContas"), none);
        QCOMPARE(r.error, RemoteError::Transport);
        // The Transport error must name the address that was tried, host:port.
        QVERIFY(r.message.contains(QStringLiteral("127.0.0.1:%1").arg(srv->port())));

        // The same refusal at frame level: the welcome must carry Unauthorized, and only after
        // that is the connection closed.
        Raw raw;
        QVERIFY(raw.connect(srv->port()));
        proto::Hello h;
        h.token = QStringLiteral("errado");
        QByteArray p;
        QVERIFY(raw.send(proto::encodeHello(h)));
        QVERIFY(raw.receive(p));
        QCOMPARE(proto::decodeWelcome(p).error, RemoteError::Unauthorized);
        // and the connection is closed: nothing more is read from it.
        QVERIFY(raw.closedByServer());
    }

    // Long replies come in parts to clients that ask for them, whole to the
    // others, and either way the same rows arrive in the same order.
    void longRepliesInParts() {
        // partBytes of 300 splits the GetLancCont reply, which must have more than four rows, into
        // several parts.
        server::SocketServerOptions o;
        o.databaseUrl = srvtest::urlOf(conn);
        o.port = 0;
        o.tcp = true;
        o.partBytes = 300; // a few postings a part
        server::SocketServer small(o);
        QString why;
        QVERIFY2(small.start(why), qPrintable(why));

        Args b = period();
        const suite::RemoteResult expected = local->call(QStringLiteral("GetLancCont"), b);
        QVERIFY(expected.packet.rows.size() > 4);

        // TNetConnection must put the parts back together: the packet has to equal the in-process
        // one, and a second call on the same connection getting its two rows shows that no part
        // was left unread.
        suite::TNetConnection c(QStringLiteral("KLT40500.rdmGerArqPrev"));
        c.SetHost(QStringLiteral("127.0.0.1"));
        c.SetPort(small.port());
        c.SetSocketPath(QString());
        c.SetToken(QString());
        Args a = period();
        const suite::RemoteResult wire = c.AppServer().call(QStringLiteral("GetLancCont"), a);
        QVERIFY2(wire.ok(), qPrintable(wire.message));
        QCOMPARE(wire.packet, expected.packet);
        // The connection stays in step for the next call.
        Args none;
        QCOMPARE(c.AppServer().call(QStringLiteral("GetCentrCust"), none).packet.rows.size(), 2);

        for (const bool parts : {true, false}) {
            Raw raw;
            QVERIFY(raw.connect(small.port()));
            proto::Hello h;
            // Each hello asks for parts or not, and the same request id 9 is sent in both cases.
            h.parts = parts;
            QByteArray p;
            QVERIFY(raw.send(proto::encodeHello(h)) && raw.receive(p));
            QVERIFY(proto::decodeWelcome(p).ok());
            QVERIFY(raw.send(proto::encodeRequest({9, "GetLancCont", period()})));
            int seen = 0;
            suite::RemoteResult last;
            // Replies are read while part is set. The last one has part false, and parts gives the
            // number of parts before it: with parts on, seen must exceed 1; with parts off, seen
            // and last.parts are both 0 and the one reply carries the whole packet.
            do {
                last = raw.reply();
                QVERIFY2(last.ok(), qPrintable(last.message));
                seen += last.part ? 1 : 0;
            } while (last.part);
            QCOMPARE(last.parts, seen);
            if (parts)
                QVERIFY(seen > 1);
            else
                QCOMPARE(last.packet, expected.packet);
        }
    }

    // Each row pairs a payload with the error it must get: bytes that do not decode, a CBOR
    // request with a boolean argument, and GetDadosCont, which takes one argument, called with
    // none.
    void malformedRequestsGetErrorsAndServingGoesOn_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("code");
        QTest::newRow("garbage") << QByteArray("\xff\xfe garbage", 10)
                                 << static_cast<int>(RemoteError::BadFrame);
        QTest::newRow("boolean argument")
            << QCborMap{{QStringLiteral("id"), 5},
                        {QStringLiteral("method"), QStringLiteral("GetDadosCont")},
                        {QStringLiteral("args"), QCborArray{true}}}
                   .toCborValue()
                   .toCbor()
            << static_cast<int>(RemoteError::BadArguments);
        QTest::newRow("wrong argument count") << proto::encodeRequest({6, "GetDadosCont", {}})
                                              << static_cast<int>(RemoteError::BadArguments);
    }
    // After each bad request the same connection must still answer GetCentrCust (id 7) with its
    // two rows.
    void malformedRequestsGetErrorsAndServingGoesOn() {
        QFETCH(QByteArray, payload);
        QFETCH(int, code);
        Raw raw;
        QVERIFY(raw.connect(srv->port()));
        QVERIFY(raw.greet(kToken));
        QVERIFY(raw.send(payload));
        QCOMPARE(static_cast<int>(raw.reply().error), code);
        QVERIFY(raw.send(proto::encodeRequest({7, "GetCentrCust", {}})));
        const suite::RemoteResult r = raw.reply();
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.packet.rows.size(), 2);
    }

    void oversizeFrameIsRefusedAndTheServerGoesOn() {
        Raw raw;
        QVERIFY(raw.connect(srv->port()));
        QVERIFY(raw.greet(kToken));
        // Unlike the malformed requests, these bytes must get a BadFrame reply followed by the
        // connection being closed; a new client is still served afterwards.
        QVERIFY(raw.sendRaw(QByteArray::fromHex("7fffffff") + QByteArray(64, 'x')));
        QCOMPARE(raw.reply().error, RemoteError::BadFrame);
        QVERIFY(raw.closedByServer());
        auto c = client();
        Args none;
        QVERIFY(c->AppServer().call(QStringLiteral("GetCentrCust"), none).ok());
    }

    void failedConnectIsSilentAndCallsNameTheAddress() {
        QTcpServer probe;
        // Port 0 gets a port that was free, and closing the probe leaves nothing listening there,
        // so connecting to it must fail.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        suite::TNetConnection c;
        c.SetHost(QStringLiteral("127.0.0.1"));
        c.SetPort(port);
        c.SetSocketPath(QString());
        c.SetTimeoutMs(2000);
        // ThrowException is not set here, so the failed connect must stay silent and only leave
        // Connected() false.
        c.SetConnected(true);
        QVERIFY(!c.Connected());
        Args none;
        const suite::RemoteResult r = c.AppServer().call(QStringLiteral("GetPlanContas"), none);
        QCOMPARE(r.error, RemoteError::Transport);
        QVERIFY2(r.message.contains(QStringLiteral("127.0.0.1:%1").arg(port)),
                 qPrintable(r.message));
    }

    void connectionLostMidCallIsAnError() {
        // A server that greets, takes one request and hangs up.
        QTcpServer fake;
        QVERIFY(fake.listen(QHostAddress::LocalHost, 0));
        const quint16 port = fake.serverPort();
        suite::TNetConnection c;
        c.SetHost(QStringLiteral("127.0.0.1"));
        c.SetPort(port);
        c.SetSocketPath(QString());
        c.SetTimeoutMs(5000);
        std::atomic<bool> done{false};
        suite::RemoteResult r;
        // The call blocks, so it runs on another thread while this thread plays the server.
        std::thread caller([&] {
            Args none;
            r = c.AppServer().call(QStringLiteral("GetPlanContas"), none);
            done = true;
        });
        QVERIFY(fake.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> s(fake.nextPendingConnection());
        proto::FrameChannel ch(proto::kMaxRequestFrame);
        QVERIFY(attachSocket(ch, *s));
        // Releasing the QTcpSocket must leave ch still in charge of the connection, as the reads
        // and writes that follow rely on.
        s.reset();
        QByteArray p;
        QCOMPARE(ch.read(p, 5000), proto::IoStatus::Ok);
        QVERIFY(ch.write(proto::encodeWelcome(), 5000));
        QCOMPARE(ch.read(p, 5000), proto::IoStatus::Ok);
        // Closing without a reply must make the call return a Transport error, not wait out its
        // 5000 ms as if a reply might still come.
        ch.close();
        caller.join();
        QVERIFY(done);
        QCOMPARE(r.error, RemoteError::Transport);
    }

    // Relies on earlier tests having run first (test functions run in the order they are
    // declared): they opened connections and made GetDadosCont fail, which must each leave a line.
    void logsOneLinePerConnectionAndFailedCall() {
        QMutexLocker lock(&logMutex);
        QVERIFY(std::any_of(logLines.begin(), logLines.end(), [](const QString& l) {
            return l.startsWith(QStringLiteral("conexão "));
        }));
        QVERIFY(std::any_of(logLines.begin(), logLines.end(), [](const QString& l) {
            return l.contains(QStringLiteral("falha em GetDadosCont"));
        }));
    }
};

QTEST_GUILESS_MAIN(TestSocket)
#include "tst_socket.moc"
