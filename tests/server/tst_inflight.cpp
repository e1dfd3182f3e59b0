// A run's calls sent ahead of their replies: the same calls in the same
// order and the same file as one call at a time, over TLS and across a
// delaying relay too; no deadlock with a server that answers one request at
// a time from tiny socket buffers; and a server gone or a call refused with
// requests in flight ends the run as before, the destination kept.
#include "cli/gerar.h"
#include "db/dbgeral.h"
#include "demo/demo.h"
#include "server/localserver.h"
#include "server/socketserver.h"
#include "suite/net/framechannel.h"
#include "suite/net/protocol.h"
#include "suite/net/tls.h"
#include "tests/support/clientconfig.h"
#include "tests/support/delayproxy.h"
#include "tests/support/requestlog.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace proto = suite::proto;

// Returns an empty array when the file cannot be opened. A missing output then compares unequal to
// the reference, whose content is checked in initTestCase to hold more than 1000 I200 lines.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A server of one connection at a time that reads a request only once the
// last reply is written, from socket buffers of a few kilobytes: the client
// must never wait to send while replies wait for it. It may refuse the n-th
// request of a method, or close the connection when it arrives, as a server
// killed in the middle of a run.
class OneAtATime : public QThread {
public:
    // Binding loopback port 0 lets the kernel pick a free port, which getsockname reads back into
    // port_. The thread starts here, so port() is already valid and connections are served as soon
    // as the constructor returns.
    OneAtATime(QString url, QString method, int nth, bool die)
        : url_(std::move(url)), method_(std::move(method)), nth_(nth), die_(die) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            qFatal("the test server cannot listen");
        port_ = ntohs(a.sin_port);
        start();
    }
    // run checks stop_ between 50 ms polls and serve checks it between 200 ms reads, so wait()
    // returns soon after the current request is done. The listener is closed only after the thread
    // has ended.
    ~OneAtATime() override {
        stop_ = true;
        wait();
        ::close(listener_);
    }
    quint16 port() const { return port_; }
    int served() const { return served_.load(); }

protected:
    // The LocalServer is built inside run, so it lives on the serving thread and is shared by
    // every connection accepted in turn.
    void run() override {
        server::LocalServer local(url_, QStringLiteral("one-at-a-time"));
        pollfd p{listener_, POLLIN, 0};
        while (!stop_.load()) {
            // A timeout or a failed poll goes back to check stop_ again.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // Shrinking both buffers to 8192 bytes means a client that keeps sending without
            // reading its replies soon blocks on write. The small-buffer test depends on this.
            const int small = 8192;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            proto::FrameChannel ch(proto::kMaxRequestFrame);
            ch.attach(fd);
            serve(ch, local);
        }
    }

private:
    // A connection starts with one frame read and a welcome written, each within 5 s. If either
    // fails, the connection is dropped unserved and run goes back to accept.
    void serve(proto::FrameChannel& ch, server::LocalServer& local) {
        QByteArray payload;
        if (ch.read(payload, 5000) != proto::IoStatus::Ok ||
            !ch.write(proto::encodeWelcome(), 5000))
            return;
        int seen = 0;
        // Any status but Closed keeps the loop going. An empty payload, meaning no frame arrived
        // within 200 ms, is skipped so that stop_ is checked again.
        while (!stop_.load() && ch.read(payload, 200) != proto::IoStatus::Closed) {
            if (payload.isEmpty())
                continue;
            proto::Request req;
            QString err;
            // A decoding error is not checked: the request is still counted and answered.
            proto::decodeRequest(payload, req, err);
            payload.clear();
            // served_ counts every frame that got this far, including the one that is refused or
            // dropped.
            ++served_;
            suite::RemoteResult r;
            // seen counts only requests for method_. With nth_ 300, the 300th such request is
            // refused or dropped. With nth_ 0 this never matches, because seen is at least 1 after
            // the increment.
            if (req.method == method_ && ++seen == nth_) {
                // Returning sends no reply, so the client is left with requests in flight while
                // the connection ends, as if the server had been killed.
                if (die_)
                    return;
                r = suite::RemoteResult::failure(suite::RemoteError::Database,
                                                 QStringLiteral("banco caiu"));
            } else {
                r = local.call(req.method, req.args);
            }
            // Each reply is written before the next read. If the client stopped reading, the small
            // buffers would fill and both ends would stall.
            if (!ch.write(proto::encodeReply(req.id, r), 5000))
                return;
        }
    }

    QString url_, method_;
    int nth_;
    bool die_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
};

} // namespace

class TestInFlight : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString db;
    QString certFile, keyFile, fingerprint;
    // Output of a run with window 1, the baseline that every other run must match byte for byte.
    // referenceCalls is that run's ordered log of methods and arguments.
    QByteArray reference; // one call at a time
    QStringList referenceCalls;

    // gerar through the server at port, the client's window and TLS as
    // given; the destination starts as "anterior".
    int gerar(int port, int window, const QString& dest, QString& errText, bool tls = false) {
        {
            // The destination is preset to "anterior" so the stop tests can prove that a failed
            // run leaves it as it was.
            QFile f(dest);
            f.open(QIODevice::WriteOnly);
            f.write("anterior\r\n");
        }
        const ClientConfigFor cfg(port, [&](suite::Config& c) {
            c.window = window;
            c.tls = tls ? QStringLiteral("ligado") : QStringLiteral("desligado");
            c.tlsFingerprint = tls ? fingerprint : QString();
        });
        QString outText;
        QTextStream out(&outText), err(&errText);
        // Returns the cli exit code. Error messages collect in errText, and normal output is
        // discarded.
        const int status = cli::runGerar({"--empresa", "01", "--inicio", "01/01/2025", "--fim",
                                          "31/12/2025", "--apuracao", "31/12/2025", "--servidor",
                                          QString("127.0.0.1:%1").arg(port), "--saida", dest,
                                          "--substituir", "--silencioso"},
                                         out, err);
        err.flush();
        return status;
    }

    // Port 0 lets the server choose a free port. onRequest records every call into log, so log
    // must outlive the server. Callers declare log first so that it is destroyed last.
    std::unique_ptr<server::SocketServer> serve(RequestLog& log) {
        server::SocketServerOptions o;
        o.databaseUrl = db;
        o.port = 0;
        o.tlsCertificate = certFile;
        o.tlsKey = keyFile;
        o.onRequest = [&log](const QString& m, const QList<suite::RemoteArg>& a) { log.add(m, a); };
        auto srv = std::make_unique<server::SocketServer>(o);
        QString why;
        if (!srv->start(why))
            qFatal("%s", qPrintable(why));
        return srv;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        db = dir.filePath("demo.db");
        {
            QSqlDatabase d = db::open(db, "inflight-setup");
            db::applyMigrations(d);
            // The demo holds 1500 postings, enough for the 1000-line check on the reference below.
            demo::makeDemo(d, 1500);
            d.close();
        }
        QSqlDatabase::removeDatabase("inflight-setup");
        certFile = dir.filePath("s.crt");
        keyFile = dir.filePath("s.key");
        QString why;
        QVERIFY2(suite::tls::generateSelfSigned(certFile, keyFile, {"localhost", "127.0.0.1"}, 30,
                                                fingerprint, why),
                 qPrintable(why));

        RequestLog log;
        auto srv = serve(log);
        QString errText;
        // A window of 1 sends one call at a time, which gives the baseline file and call order.
        QCOMPARE(gerar(srv->port(), 1, dir.filePath("um-a-um.txt"), errText), int(cli::ExitOk));
        reference = readAll(dir.filePath("um-a-um.txt"));
        referenceCalls = log.take();
        QVERIFY(reference.count("\nI200|") > 1000);
    }

    // Every row must reproduce the window-1 reference. The TLS row with window 1 ties TLS to the
    // plain baseline, and the relay rows add 200 µs each way.
    void sameCallsSameFile_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("delayUs"); // one way, through the relay; 0: direct
        QTest::newRow("window 64") << 64 << false << 0;
        QTest::newRow("window 2") << 2 << false << 0;
        QTest::newRow("window 64, TLS") << 64 << true << 0;
        QTest::newRow("window 1, TLS") << 1 << true << 0;
        QTest::newRow("window 64 across a 0.2 ms relay") << 64 << false << 200;
        QTest::newRow("window 64, TLS across a 0.2 ms relay") << 64 << true << 200;
    }
    void sameCallsSameFile() {
        QFETCH(int, window);
        QFETCH(bool, tls);
        QFETCH(int, delayUs);
        RequestLog log;
        auto srv = serve(log);
        std::unique_ptr<DelayProxy> relay;
        if (delayUs > 0)
            relay = std::make_unique<DelayProxy>(srv->port(), std::chrono::microseconds(delayUs));
        // The data tag in the file name keeps each row's output separate inside the shared
        // temporary directory.
        const QString dest = dir.filePath(QString("w%1.txt").arg(QTest::currentDataTag()));
        QString errText;
        QVERIFY2(gerar(relay ? relay->port() : srv->port(), window, dest, errText, tls) ==
                     cli::ExitOk,
                 qPrintable(errText));
        // Both the file bytes and the ordered call log must equal the single-call run.
        QVERIFY(readAll(dest) == reference);
        QCOMPARE(log.take(), referenceCalls);
    }

    void oneRequestAtATimeFromSmallBuffers() {
        // An empty method and nth 0 never refuse anything, so this server answers every request.
        OneAtATime srv(db, QString(), 0, false);
        QString errText;
        const QString dest = dir.filePath("estrito.txt");
        // Window 64 against a server that reads one request at a time through 8 KB buffers:
        // finishing at all shows the client reads replies while it still has requests to send.
        QVERIFY2(gerar(srv.port(), 64, dest, errText) == cli::ExitOk, qPrintable(errText));
        QVERIFY(readAll(dest) == reference);
    }

    void stopWithRequestsInFlight_data() {
        QTest::addColumn<bool>("die");
        QTest::addColumn<QString>("said");
        QTest::newRow("server killed") << true << "foi perdida";
        QTest::newRow("a call refused") << false << "banco caiu";
    }
    void stopWithRequestsInFlight() {
        QFETCH(bool, die);
        QFETCH(QString, said);
        // The 300th GetCcLanc is refused or its connection closed, with up to 63 other requests
        // from the window of 64 still unanswered.
        OneAtATime srv(db, "GetCcLanc", 300, die);
        QString errText;
        const QString dest = dir.filePath("parou.txt");
        // Both kinds of failure must end with ExitServer, and the message must contain the row's
        // expected text.
        QCOMPARE(gerar(srv.port(), 64, dest, errText), int(cli::ExitServer));
        QVERIFY2(errText.contains(said), qPrintable(errText));
        QCOMPARE(readAll(dest), QByteArray("anterior\r\n"));
        // No other parou* file may remain, hidden ones included, so the failed run leaves nothing
        // beside the untouched destination.
        QCOMPARE(QDir(dir.path()).entryList({"parou*"}, QDir::Files | QDir::Hidden),
                 QStringList{"parou.txt"});
    }
};

QTEST_GUILESS_MAIN(TestInFlight)
#include "tst_inflight.moc"
