// A generation run reads one state of the books while someone else posts
// entries: every file it writes must balance, on either database, in
// process (--banco) and through the socket server.
#include "cli/gerar.h"
#include "db/dbgeral.h"
#include "demo/demo.h"
#include "server/localserver.h"
#include "server/socketserver.h"
#include "suite/core/config.h"
#include "suite/net/netconnection.h"
#include "testdb.h"
#include "validator/validar.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

using suite::RemoteArg;
using Args = QList<RemoteArg>;

namespace {

// Posts balanced two-posting entries across the demo year, one committed
// transaction each, until told to stop.
class Poster {
public:
    // Holds only the URL; the thread opens its own connection in `run`.
    explicit Poster(QString url) : url_(std::move(url)) {}
    // The destructor stops and joins the thread, so a `QVERIFY` that returns early does not leave
    // it running.
    ~Poster() { stop(); }
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    // Sets the flag and joins; after the join the thread is no longer joinable, so a second call
    // only sets the flag.
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int posted() const { return posted_; }
    // The test reads this only after `stop` has joined the thread.
    QString error() const { return error_; }

private:
    // Opens connection "poster" inside the worker thread and loads the analytic accounts (type
    // 'A') in code order. Then it posts entries until stopped or until one fails, and removes the
    // connection after its scope ends.
    void run() {
        const QString name = QStringLiteral("poster");
        {
            QSqlDatabase db = db::open(url_, name);
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT CDCONTCTBL FROM CONTCTBL WHERE IDTIPOCONT = 'A'"
                                  " ORDER BY CDCONTCTBL"));
            QStringList accounts;
            while (q.next())
                accounts << q.value(0).toString();
            q.finish();
            // Each poster numbers its entries apart from the ones before.
            static std::atomic<qint64> base{900000000};
            qint64 number = base.fetch_add(10000000);
            // Needs at least two accounts; with fewer, nothing is posted and `posted()` stays 0.
            for (int i = 0; !stop_ && accounts.size() > 1; ++i) {
                // The month cycles through 1–12 and the day through 1–28, so the date is always
                // valid: i = 13 gives 14 February 2025.
                const QDate day = QDate(2025, 1 + i % 12, 1 + i % 28);
                const qint64 cents = 1000 + i;
                const QString debit = accounts[i % accounts.size()];
                const QString credit = accounts[(i * 7 + 1) % accounts.size()];
                // Each entry is its own transaction. On any failure the first error is kept, the
                // transaction is rolled back and posting ends.
                if (!db.transaction() || !post(db, ++number, day, debit, credit, cents) ||
                    !db.commit()) {
                    if (error_.isEmpty())
                        error_ = db.lastError().text();
                    db.rollback();
                    break;
                }
                ++posted_;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
        QSqlDatabase::removeDatabase(name);
    }
    // Inserts the entry header, then a debit and a credit posting of the same amount, so each
    // entry balances on its own.
    bool post(QSqlDatabase& db, qint64 number, const QDate& day, const QString& debit,
              const QString& credit, qint64 cents) {
        QSqlQuery e(db);
        e.prepare(QStringLiteral("INSERT INTO LANCCONT (CDEMPRESA, NRLANCCONT, DTLANCCONT,"
                                 " IDENCERR) VALUES ('01', ?, ?, 'N')"));
        e.addBindValue(number);
        e.addBindValue(day);
        if (!e.exec()) {
            error_ = e.lastError().text();
            return false;
        }
        QSqlQuery p(db);
        p.prepare(
            QStringLiteral("INSERT INTO PARTLANC (CDEMPRESA, NRLANCCONT, NRSEQLANC,"
                           " DTLANCCONT, CDCONTCTBL, CDDOCUCONT, DSHISTLANC, VRLANCAMENT,"
                           " IDNATLANC) VALUES ('01', ?, ?, ?, ?, 'X', 'concorrente', ?, ?)"));
        int seq = 0;
        for (const auto& [account, side] : {std::pair{debit, "D"}, std::pair{credit, "C"}}) {
            p.addBindValue(number);
            // Sequence 1 is the debit and 2 the credit.
            p.addBindValue(++seq);
            p.addBindValue(day);
            p.addBindValue(account);
            p.addBindValue(cents);
            p.addBindValue(QString::fromLatin1(side));
            if (!p.exec()) {
                error_ = p.lastError().text();
                return false;
            }
        }
        return true;
    }

    QString url_;
    std::thread thread_;
    // Both counters are atomic because the test thread reads them while the worker writes.
    std::atomic<bool> stop_{false};
    std::atomic<int> posted_{0};
    QString error_;
};

// Calls `GetIdContrib` for company 01 over 2025 and returns its first cell; the tests read the
// company name back through it. On failure it returns "falha: " plus the message, which the tests
// detect by that prefix.
QString nameVia(suite::RemoteServer& srv) {
    Args a{RemoteArg::text("01"), RemoteArg::date(QDate(2025, 1, 1)),
           RemoteArg::date(QDate(2025, 12, 31))};
    const suite::RemoteResult r = srv.call(QStringLiteral("GetIdContrib"), a);
    return r.ok() ? r.packet.rows.value(0, 0).toString() : QStringLiteral("falha: ") + r.message;
}

} // namespace

class TestRunConsistency : public QObject {
    Q_OBJECT
    const QString conn = QStringLiteral("srv-runconsistency");
    QSqlDatabase db;
    QTemporaryDir tmp;

    // Renames company 01 on the test's own connection and commits at once, outside any server's
    // read.
    void rename(const QString& name) {
        QSqlQuery q(db);
        QVERIFY(
            q.prepare(QStringLiteral("UPDATE EMPRESA SET NMRAZSOCEMPR = ? WHERE CDEMPRESA = ?")));
        q.addBindValue(name);
        q.addBindValue(QStringLiteral("01"));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Runs gerar with extra arguments and checks the file it wrote.
    void runAndValidate(const QStringList& where, const QString& file) {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const QStringList args = QStringList{"--empresa", "01",         "--inicio",    "01/01/2025",
                                             "--fim",     "31/12/2025", "--apuracao",  "31/12/2025",
                                             "--saida",   file,         "--silencioso"} +
                                 where;
        const int status = cli::runGerar(args, out, err);
        err.flush();
        QVERIFY2(status == cli::ExitOk, qPrintable(errText));
        QString vOut, vErr;
        QTextStream vo(&vOut), ve(&vErr);
        const int v = validator::runValidar({file}, vo, ve);
        vo.flush();
        QVERIFY2(v == validator::ExitOk, qPrintable(file + QStringLiteral(": ") + vOut + vErr));
    }

private slots:
    void initTestCase() {
        suite::config();
        if (const QString why = srvtest::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        db = srvtest::openFresh(conn);
        // Builds the demo books that the runs read and the poster adds to.
        demo::makeDemo(db, 3000);
    }
    void cleanupTestCase() {
        // Drops the handle before `dropAll`, so no open connection holds the base.
        db = QSqlDatabase();
        srvtest::dropAll(conn);
    }

    void filesBalanceWhileEntriesArePosted_data() {
        QTest::addColumn<bool>("socket");
        QTest::newRow("in process") << false;
        QTest::newRow("socket server") << true;
    }
    void filesBalanceWhileEntriesArePosted() {
        QFETCH(bool, socket);
        server::SocketServerOptions opt;
        opt.databaseUrl = srvtest::urlOf(conn);
        opt.port = 0;
        // Built for both rows but started only for the socket row.
        server::SocketServer srv(opt);
        // In process the run opens the base with --banco; the socket row swaps this for --servidor
        // host:port.
        QStringList where{"--banco", srvtest::urlOf(conn)};
        if (socket) {
            QString error;
            QVERIFY2(srv.start(error), qPrintable(error));
            where = {"--servidor", QStringLiteral("127.0.0.1:%1").arg(srv.port())};
        }
        // Four runs are generated and validated while the poster keeps committing entries; it is
        // stopped before its error and count are checked.
        Poster poster(srvtest::urlOf(conn));
        poster.start();
        for (int i = 0; i < 4; ++i)
            runAndValidate(where, tmp.filePath(QStringLiteral("run-%1-%2.txt").arg(socket).arg(i)));
        poster.stop();
        QVERIFY2(poster.error().isEmpty(), qPrintable(poster.error()));
        // At least one entry must have been posted, or the runs never met any concurrent writes.
        QVERIFY(poster.posted() > 0);
    }

    // A run's read is not renewed however long the run lasts, and ends
    // with the run.
    void runReadIsHeldUntilItsEnd() {
        rename(QStringLiteral("Antes"));
        // An in-process server on its own connection, "run-held".
        server::LocalServer srv(srvtest::urlOf(conn), QStringLiteral("run-held"));
        // Inside the read, the rename committed afterwards stays invisible, even after a
        // 2.2-second wait; once the read ends, the new name shows.
        QVERIFY(srv.beginReadSnapshot().ok());
        QCOMPARE(nameVia(srv), QStringLiteral("Antes"));
        rename(QStringLiteral("Depois"));
        // Past the age at which a burst's read is renewed.
        QTest::qWait(2200);
        QCOMPARE(nameVia(srv), QStringLiteral("Antes"));
        srv.endReadSnapshot();
        QCOMPARE(nameVia(srv), QStringLiteral("Depois"));
    }

    // A run whose connection went idle has lost its read: its next call
    // fails instead of reading another state; a new run starts afresh.
    void idleRunFailsItsNextCall() {
        server::SocketServerOptions opt;
        opt.databaseUrl = srvtest::urlOf(conn);
        opt.port = 0;
        // With 100 ms of allowed idleness, the 400 ms wait below leaves the run idle long enough
        // to lose its read.
        opt.runIdleMs = 100;
        server::SocketServer srv(opt);
        QString error;
        QVERIFY2(srv.start(error), qPrintable(error));
        suite::TNetConnection net(QStringLiteral("KLT40500.rdmGerArqPrev"));
        net.SetHost(QStringLiteral("127.0.0.1"));
        net.SetPort(srv.port());
        suite::RemoteServer& remote = net.AppServer();
        QVERIFY(remote.beginReadSnapshot().ok());
        QVERIFY(!nameVia(remote).startsWith(QStringLiteral("falha")));
        QTest::qWait(400);
        const QString lost = nameVia(remote);
        // The failed call's message must contain the "leitura consistente" phrase.
        QVERIFY2(lost.contains(QStringLiteral("leitura consistente")), qPrintable(lost));
        // After the read has ended, calls work again, and a new read can begin.
        remote.endReadSnapshot();
        QVERIFY(!nameVia(remote).startsWith(QStringLiteral("falha")));
        QVERIFY(remote.beginReadSnapshot().ok());
        QVERIFY(!nameVia(remote).startsWith(QStringLiteral("falha")));
        remote.endReadSnapshot();
    }
};

QTEST_GUILESS_MAIN(TestRunConsistency)
#include "tst_runconsistency.moc"
