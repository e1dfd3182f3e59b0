// The remote import: through the server the books give the same rows and
// the same report as the import here; a stop, a lost connection, a busy
// base and books that change or are too large leave the base as it was and
// nothing on the server's disk. On SQLite, or PostgreSQL (_pg).
#include "db/dbgeral.h"
#include "importclient/remoteimport.h"
#include "importer/importbooks.h"
#include "interfaces/importwire.h"
#include "interfaces/remotemethods.h"
#include "server/importlocks.h"
#include "server/importsteps.h"
#include "server/localserver.h"
#include "server/socketserver.h"
#include "suite/net/netconnection.h"
#include "testdb.h"
#include "tests/ecdbooks/ecdbookwriter.h"
#include "tests/support/requestlog.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

using importclient::RemoteImportResult;
using importclient::RemoteObserver;
using importclient::RemoteProgress;
using Status = RemoteImportResult::Status;

// Returns an empty array both when the file cannot be opened and when it is empty, so
// `initTestCase` catches a missing fixture and an empty one with the same
// `QVERIFY(!book.isEmpty())`.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Aborts the whole run with `qFatal` when the file cannot be opened or fewer bytes than given were
// written, so no test runs on a half-written fixture.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Every row of every table of a base, as sorted text: two bases are the
// same when these are.
QString dump(const QString& url) {
    // The connection name is fixed, and it is removed at the end, so each call can reuse it; the
    // inner scope destroys the `QSqlDatabase` handle before `removeDatabase`, which Qt needs to
    // drop the connection cleanly.
    const QString name = QStringLiteral("remoteimport-dump");
    QStringList out;
    {
        QSqlDatabase d = db::open(url, name);
        QStringList tables;
        // The catalogue query depends on the backend: on PostgreSQL only base tables of the
        // current schema are listed; on SQLite every table except its internal `sqlite_` ones.
        QSqlQuery list = db::run(
            d, QStringLiteral("tables"),
            db::isPostgres(d)
                ? QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                 "table_schema = current_schema() AND table_type = 'BASE TABLE'")
                : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                 "NOT LIKE 'sqlite_%'"));
        while (list.next())
            tables << list.value(0).toString();
        // Sorting the table names makes the text independent of the order the catalogue returns
        // them in.
        tables.sort(Qt::CaseInsensitive);
        for (const QString& t : tables) {
            // The names come from the database's own catalogue.
            QSqlQuery q = db::run(d, t, QStringLiteral("SELECT * FROM %1").arg(t));
            QStringList rows;
            while (q.next()) {
                QStringList cells;
                // Every cell is turned into text and the cells joined with '|', so a row (01, 5)
                // becomes "01|5"; the rows are then sorted, so row order in the base never makes
                // two dumps differ.
                for (int c = 0; c < q.record().count(); ++c)
                    cells << q.value(c).toString();
                rows << cells.join(u'|');
            }
            rows.sort();
            // Each table becomes a block headed by its upper-cased name, and the blocks are
            // separated by a blank line.
            out << t.toUpper() + u'\n' + rows.join(u'\n');
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out.join(QStringLiteral("\n\n"));
}

// The report as text, file names as the caller gave them.
QString reportText(const importer::ImportReport& r) {
    // The first three lines are the outcome as an integer, the renumbered count and the database
    // error text. Then come one line per book read, per loaded book, per finding and per note, in
    // the report's own order, so a difference in order counts as a difference.
    QStringList t{QString::number(int(r.outcome)), QString::number(r.renumbered), r.databaseError};
    for (const importer::BookRead& b : r.books)
        t << QStringLiteral("book %1 %2 %3 %4 %5 %6-%7 %8/%9/%10/%11/%12/%13 %14")
                 .arg(b.file, b.encoding, b.version, b.kind, b.cnpj, b.start.toString(),
                      b.end.toString())
                 .arg(b.counts.accounts)
                 .arg(b.counts.costCentres)
                 .arg(b.counts.histories)
                 .arg(b.counts.months)
                 .arg(b.counts.entries)
                 .arg(b.counts.postings)
                 .arg(b.lines);
    for (const importer::LoadedBook& b : r.loaded)
        t << QStringLiteral("loaded %1 %2-%3 %4 %5 %6 %7/%8/%9/%10/%11 %12/%13")
                 .arg(b.file, b.start.toString(), b.end.toString(), b.kind, b.version)
                 .arg(b.finality)
                 .arg(b.accounts)
                 .arg(b.costCentres)
                 .arg(b.months)
                 .arg(b.entries)
                 .arg(b.postings)
                 .arg(b.balancesChecked)
                 .arg(b.resultsChecked);
    // Findings carry the file, line and field of their place, so the remote and local texts match
    // only when the remote report names files as the caller gave them rather than by their copies
    // on the server.
    for (const importer::Finding& f : r.findings)
        t << QStringLiteral("finding %1 %2:%3:%4 %5")
                 .arg(int(f.severity))
                 .arg(f.place.file)
                 .arg(f.place.line)
                 .arg(f.place.field)
                 .arg(f.text);
    for (const QString& n : r.notes)
        t << QStringLiteral("note ") + n;
    return t.join(u'\n');
}

// Options with the company alone.
importclient::RemoteImportOptions only(const char* company) {
    // Only the company is set; the simulate flag and the rest keep their defaults.
    importclient::RemoteImportOptions o;
    o.company = QString::fromLatin1(company);
    return o;
}

// Imports in process through a `LocalServer` on its own named connection, with snapshots turned
// off. The report is copied out before the connection is removed, and the scope ends the handles
// first.
importer::ImportReport importHere(const QString& url, const QStringList& files,
                                  const QString& company, bool simulate) {
    const QString name = QStringLiteral("remoteimport-here");
    importer::ImportReport r;
    {
        QSqlDatabase d = db::open(url, name);
        server::LocalServer methods(d);
        methods.setSnapshots(false);
        // The brace options are the company and the simulate flag.
        r = importer::importBooks(d, methods, files, {company, simulate});
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    return r;
}

} // namespace

// The fields are shared by every test: `dir` holds the fixtures and the spool, `serial` keeps base
// and copy names unique, and `requests` collects what the servers receive.
class TestRemoteImport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The directory each server is given as its import spool; `spoolEmpty` checks it after the
    // tests.
    QString spool;
    // Incremented by `serve`, `copyOf`, `sameAsHere` and the deaf-client test, so no base or copy
    // name repeats within a run.
    int serial = 0;
    // Filled by the `onRequest` hook of every served server; tests call `take()` once to clear it,
    // then again to see only the calls of their own import.
    RequestLog requests;
    // Paths of the fixture books, all written by `initTestCase`.
    QString minimal, wrongBalance, otherCompany, notEcd, year, firstHalf, secondHalf;

    // A fresh base and a server over it.
    struct Served {
        QString url;
        std::unique_ptr<server::SocketServer> srv;
    };
    // Makes a fresh base named remoto<N> and starts a server over it on port 0, then reads the
    // real port from `port()`. `edit` may change the options before the server is built, and a
    // start failure aborts the run.
    Served serve(const std::function<void(server::SocketServerOptions&)>& edit = {}) {
        Served s;
        const QString name = QStringLiteral("remoto%1").arg(++serial);
        srvtest::openFresh(name).close();
        s.url = srvtest::urlOf(name);
        server::SocketServerOptions o;
        o.databaseUrl = s.url;
        o.port = 0;
        o.importSpool = spool;
        // Logs every method name and its arguments into `requests`.
        o.onRequest = [this](const QString& m, const QList<suite::RemoteArg>& a) {
            requests.add(m, a);
        };
        if (edit)
            edit(o);
        s.srv = std::make_unique<server::SocketServer>(o);
        QString why;
        if (!s.srv->start(why))
            qFatal("%s", qPrintable(why));
        return s;
    }
    static std::unique_ptr<suite::TNetConnection> connectTo(const Served& s) {
        auto c = std::make_unique<suite::TNetConnection>(QStringLiteral("KLT40500.rdmGerArqPrev"));
        c->SetHost(QStringLiteral("127.0.0.1"));
        c->SetPort(s.srv->port());
        c->SetSocketPath(QString());
        c->SetToken(QString());
        c->SetBase(QString());
        c->SetTimeoutMs(30000);
        return c;
    }
    // Nothing of an import is left on the server's disk.
    bool spoolEmpty() const {
        // Any file or directory left in the spool, from any import, makes this false.
        return QDir(spool).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty();
    }
    QString copyOf(const QString& file) {
        // The copy's name joins the next serial and the source name, e.g. "copia5-ano.txt" when
        // `serial` was 4, so each test changes its own copy and never the shared book.
        QString to = dir.filePath(
            QStringLiteral("copia%1-%2").arg(++serial).arg(QFileInfo(file).fileName()));
        QFile::copy(file, to);
        return to;
    }

private slots:
    void initTestCase() {
        // The whole class is skipped when `srvtest::unavailable` gives a reason.
        if (const QString why = srvtest::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(dir.isValid());
        spool = dir.filePath(QStringLiteral("spool"));
        QVERIFY(QDir().mkpath(spool));
        const QByteArray book = readAll(QStringLiteral(GERARQPREV_TEST_BOOKS "/minimal.txt"));
        QVERIFY(!book.isEmpty());
        minimal = dir.filePath(QStringLiteral("minimo.txt"));
        writeFile(minimal, book);
        // Changing this I155 line's figure from 1500,00 to 1600,00 gives the book for the data row
        // "an I155 that disagrees with its postings".
        QByteArray spoiled = book;
        spoiled.replace("|I155|1.01.01.001.0000000001||10000,00|D|1500,00|",
                        "|I155|1.01.01.001.0000000001||10000,00|D|1600,00|");
        wrongBalance = dir.filePath(QStringLiteral("saldo-errado.txt"));
        writeFile(wrongBalance, spoiled);
        QByteArray other = book;
        // Swapping this CNPJ field gives a book of another company, used by the two CNPJ rows.
        other.replace("|11222333000181|", "|11444777000161|");
        otherCompany = dir.filePath(QStringLiteral("outra-empresa.txt"));
        writeFile(otherCompany, other);
        notEcd = dir.filePath(QStringLiteral("planilha.csv"));
        // Semicolon-separated text that is not an ECD, for the "not an ECD" row.
        writeFile(notEcd, "conta;saldo\n1.01;100,00\n");
        // The same generated ledger is written whole to ano.txt and as two halves, Jan–Jun and
        // Jul–Dec; the second half is given order "2".
        ecdtest::LedgerPlan plan;
        plan.postings = 60000;
        plan.analyticAccounts = 40;
        const ecdtest::EcdLedger ledger(plan);
        year = dir.filePath(QStringLiteral("ano.txt"));
        ledger.write(year);
        ecdtest::BookPart first, second;
        first.start = QDate(2025, 1, 1);
        first.end = QDate(2025, 6, 30);
        second.start = QDate(2025, 7, 1);
        second.end = QDate(2025, 12, 31);
        second.order = QStringLiteral("2");
        firstHalf = dir.filePath(QStringLiteral("jan-jun.txt"));
        secondHalf = dir.filePath(QStringLiteral("jul-dez.txt"));
        ledger.write(firstHalf, first);
        ledger.write(secondHalf, second);
    }

    // The same books into a base here and into one through the server:
    // the same rows everywhere, the same report, file names as given.
    void sameAsHere_data() {
        // Names in `before` and `files` are keys into the path table in `sameAsHere`, not paths.
        QTest::addColumn<QStringList>("before"); // imported into both bases first, here
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("simulate");
        QTest::addColumn<int>("outcome");
        const int imported = int(importer::ImportOutcome::Imported);
        const int refused = int(importer::ImportOutcome::Refused);
        QTest::newRow("a year's book") << QStringList() << QStringList{"YEAR"} << false << imported;
        // The second half given twice and before the first: the remote import must handle order
        // and duplicates exactly as the local one does.
        QTest::newRow("two halves given in the wrong order, one twice")
            << QStringList() << QStringList{"SECOND", "FIRST", "SECOND"} << false << imported;
        QTest::newRow("a simulation") << QStringList() << QStringList{"YEAR"} << true
                                      << int(importer::ImportOutcome::Simulated);
        QTest::newRow("an I155 that disagrees with its postings")
            << QStringList() << QStringList{"WRONG"} << false << refused;
        // MINIMAL is first imported into both bases under company 07, so the OTHER book meets a
        // company that already has a CNPJ.
        QTest::newRow("a book of another CNPJ under the company's code")
            << QStringList{"MINIMAL"} << QStringList{"OTHER"} << false << refused;
        QTest::newRow("two companies' books at once")
            << QStringList() << QStringList{"MINIMAL", "OTHER"} << false << refused;
        QTest::newRow("a file that is not an ECD")
            << QStringList() << QStringList{"NOTECD"} << false << refused;
    }
    // Imports the same books into a fresh base here and into a served base, then checks status,
    // outcome, report text, the number of findings heard, every row, and an empty spool.
    void sameAsHere() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, files);
        QFETCH(bool, simulate);
        QFETCH(int, outcome);
        const QHash<QString, QString> paths{{"YEAR", year},         {"FIRST", firstHalf},
                                            {"SECOND", secondHalf}, {"WRONG", wrongBalance},
                                            {"MINIMAL", minimal},   {"OTHER", otherCompany},
                                            {"NOTECD", notEcd}};
        // An unknown key would map to an empty path, since `QHash::value` returns a
        // default-constructed string.
        for (QString& f : before)
            f = paths.value(f);
        for (QString& f : files)
            f = paths.value(f);
        const QString here = QStringLiteral("aqui%1").arg(++serial);
        srvtest::openFresh(here).close();
        const Served there = serve();
        // The `before` books go into both bases in process with company 07, so both start from the
        // same state.
        for (const QString& url : {srvtest::urlOf(here), there.url})
            if (!before.isEmpty())
                QCOMPARE(int(importHere(url, before, QStringLiteral("07"), false).outcome),
                         int(importer::ImportOutcome::Imported));
        const importer::ImportReport local =
            importHere(srvtest::urlOf(here), files, QStringLiteral("07"), simulate);
        QList<importer::Finding> told;
        RemoteObserver observer;
        // Every finding the client is told during the remote import is collected; their count must
        // equal the findings of the local report.
        observer.finding = [&](const importer::Finding& f) { told.append(f); };
        const auto net = connectTo(there);
        const RemoteImportResult remote = importclient::importRemote(
            *net, files, {QStringLiteral("07"), simulate, QStringLiteral("teste@aqui")}, observer);
        QVERIFY2(remote.status == Status::Done, qPrintable(remote.message));
        QCOMPARE(int(remote.report.outcome), outcome);
        QCOMPARE(reportText(remote.report), reportText(local));
        QCOMPARE(told.size(), local.findings.size());
        QCOMPARE(dump(there.url), dump(srvtest::urlOf(here)));
        // The spool must be empty for refused and simulated imports too, not only for imported
        // ones.
        QVERIFY(spoolEmpty());
    }

    // Stopped at any point, the import changes nothing, leaves nothing on
    // the server's disk, and lets the base go for the next one.
    void stopsChangeNothing_data() {
        // The stage is stored as an int so it fits a data column; the test compares it with the
        // cast progress stage.
        QTest::addColumn<int>("stage"); // RemoteProgress::Stage at which it stops
        QTest::addColumn<bool>("drop"); // the connection is lost rather than cancelled
        QTest::addColumn<int>("status");
        QTest::newRow("cancelled while the files are sent")
            << int(RemoteProgress::Stage::Sending) << false << int(Status::Cancelled);
        QTest::newRow("cancelled while the server reads and loads")
            << int(RemoteProgress::Stage::Reading) << false << int(Status::Cancelled);
        QTest::newRow("connection lost while the server reads and loads")
            << int(RemoteProgress::Stage::Reading) << true << int(Status::Lost);
    }
    // First imports the first half so the base has rows, then imports the second half and stops it
    // at the given stage. Afterwards the base must equal its earlier dump, the spool must be
    // empty, and a new import of the same half must succeed.
    void stopsChangeNothing() {
        QFETCH(int, stage);
        QFETCH(bool, drop);
        QFETCH(int, status);
        const Served s = serve();
        const auto net = connectTo(s);
        QCOMPARE(importclient::importRemote(*net, {firstHalf}, only("01")).status, Status::Done);
        const QString before = dump(s.url);
        bool stop = false;
        RemoteObserver observer;
        observer.progress = [&](const RemoteProgress& p) {
            // `stop` makes the stop happen on the first matching progress event only.
            if (int(p.stage) != stage || stop)
                return;
            stop = true;
            if (drop)
                net->SetConnected(false);
        };
        // Cancellation is reported only in the cancel rows, so in the drop row the client sees a
        // lost connection and the status must be `Lost`, not `Cancelled`.
        observer.cancelled = [&] { return stop && !drop; };
        const RemoteImportResult r =
            importclient::importRemote(*net, {secondHalf}, only("01"), observer);
        QVERIFY(stop);
        QVERIFY2(int(r.status) == status, qPrintable(r.message));
        QVERIFY(r.message.contains(QStringLiteral("nada foi alterado")));
        // Polled until true: a cancel leaves the client's connection open on the server (1), a
        // drop must end with none (0).
        QTRY_COMPARE(s.srv->connections(), drop ? 0 : 1);
        QCOMPARE(dump(s.url), before);
        QVERIFY(spoolEmpty());
        // Uses the same client object again; success shows the base was released by the stopped
        // import.
        const RemoteImportResult again = importclient::importRemote(*net, {secondHalf}, only("01"));
        QVERIFY2(again.status == Status::Done, qPrintable(again.message));
        QCOMPARE(int(again.report.outcome), int(importer::ImportOutcome::Imported));
    }

    // A workstation that stops reading: the server's next event cannot be
    // written within its timeout (the link says so), and the import stops
    // as for a lost connection: nothing kept, nothing left on the disk.
    void aClientThatStopsReadingChangesNothing_data() {
        // With 0 the first event already fails; with 3 the fourth does.
        QTest::addColumn<int>("heard"); // events the client reads before it stops
        QTest::newRow("from the start") << 0;
        QTest::newRow("after a few events") << 3;
    }
    void aClientThatStopsReadingChangesNothing() {
        QFETCH(int, heard);
        // The link accepts the first `room` events and refuses the rest, while `told` counts every
        // attempt; `stopAsked` never asks to stop, so the only stop comes from a failed send.
        struct Deaf final : server::ImportLink {
            int room = 0;
            int told = 0;
            bool send(const suite::RemoteResult&) override { return ++told <= room; }
            bool stopAsked(qint64) override { return false; }
        } link;
        link.room = heard;
        const QString name = QStringLiteral("surdo%1").arg(++serial);
        srvtest::openFresh(name).close();
        const QString url = srvtest::urlOf(name);
        QCOMPARE(int(importHere(url, {firstHalf}, QStringLiteral("01"), false).outcome),
                 int(importer::ImportOutcome::Imported));
        const QString before = dump(url);
        const QByteArray book = readAll(secondHalf);
        QList<suite::RemoteArg> out;
        // Passed into the `ImportSteps` options and checked after the import has ended.
        server::ImportLocks locks;
        {
            // The `LocalServer` uses connection "surdo", which is removed only after this scope
            // has destroyed it.
            server::LocalServer methods(url, QStringLiteral("surdo"));
            server::ImportSteps steps(methods,
                                      {spool, remote::kMaxImportBook, QString(), url, &locks});
            const auto step = [&](const char* method, const QList<suite::RemoteArg>& args) {
                return steps.call(remote::method(method), args, link);
            };
            // Begins the import with company 01, an integer 0, the importer's name, the file name
            // and the book's size; the returned handle is the first cell of the first row.
            const suite::RemoteResult begun = step(
                remote::kBeginImport,
                {suite::RemoteArg::text("01"), suite::RemoteArg::integer(0),
                 suite::RemoteArg::text("surdo@estacao"), suite::RemoteArg::text("jul-dez.txt"),
                 suite::RemoteArg::integer(book.size())});
            QVERIFY2(begun.ok(), qPrintable(begun.message));
            const qint64 handle = begun.packet.rows.value(0, 0).toLongLong();
            // Sends the book in parts of at most `kMaxImportPart` bytes, each with its offset: for
            // a book of 2.5 parts, three calls at 0, k and 2k.
            for (qsizetype at = 0; at < book.size(); at += remote::kMaxImportPart)
                QVERIFY(step(remote::kImportPart,
                             {suite::RemoteArg::integer(handle), suite::RemoteArg::integer(0),
                              suite::RemoteArg::integer(at),
                              suite::RemoteArg::bytes(book.mid(at, remote::kMaxImportPart))})
                            .ok());
            // The run is given the book's SHA-256 as hex. The call itself succeeds; that the
            // import stopped shows only in its first cell, which must be the cancelled outcome.
            const suite::RemoteResult ran =
                step(remote::kRunImport,
                     {suite::RemoteArg::integer(handle),
                      suite::RemoteArg::text(QString::fromLatin1(
                          QCryptographicHash::hash(book, QCryptographicHash::Sha256).toHex()))});
            QVERIFY2(ran.ok(), qPrintable(ran.message));
            QCOMPARE(ran.packet.rows.value(0, 0).toString(),
                     QString::fromLatin1(remote::kOutcomeCancelled));
            // More attempts than `room` proves the server did try to write an event the client did
            // not read.
            QVERIFY(link.told > heard);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("surdo"));
        QCOMPARE(dump(url), before);
        QVERIFY(spoolEmpty());
        // The base is free for the next import.
        QVERIFY(!locks.take(url, QStringLiteral("outro"), 1).has_value());
    }

    // A second import into a base that is receiving one is refused at once,
    // naming who holds it and since when; the first goes on.
    void oneImportPerBase() {
        const Served s = serve();
        const auto first = connectTo(s), second = connectTo(s);
        RemoteImportResult refused;
        bool tried = false;
        RemoteObserver observer;
        // On the first progress event of the first import, the second client tries its own import
        // while the first is still running; `std::exchange` returns the old flag, so this happens
        // once.
        observer.progress = [&](const RemoteProgress&) {
            if (std::exchange(tried, true))
                return;
            // A different company into the same base is still refused, because the lock is per
            // base.
            refused = importclient::importRemote(*second, {minimal}, only("02"));
        };
        const RemoteImportResult r = importclient::importRemote(
            *first, {year}, {QStringLiteral("01"), false, QStringLiteral("joao@estacao-1")},
            observer);
        QVERIFY2(r.status == Status::Done, qPrintable(r.message));
        QCOMPARE(int(r.report.outcome), int(importer::ImportOutcome::Imported));
        QCOMPARE(refused.status, Status::Busy);
        QVERIFY2(refused.message.contains(QStringLiteral("joao@estacao-1")) &&
                     refused.message.contains(QStringLiteral("desde ")),
                 qPrintable(refused.message));
        // Once the first import has finished, the same second client must succeed.
        const RemoteImportResult after = importclient::importRemote(*second, {minimal}, only("02"));
        QVERIFY2(after.status == Status::Done, qPrintable(after.message));
        QVERIFY(spoolEmpty());
    }

    // Books that change while they are sent, or are too large: refused with
    // a sentence naming the file, the base untouched.
    void badFilesChangeNothing_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sent"); // whether anything reached the server
        QTest::newRow("a file that grows") << "grow"
                                           << "cresceu enquanto era enviado" << true;
        QTest::newRow("a file that shrinks") << "shrink"
                                             << "encolheu enquanto era enviado" << true;
        QTest::newRow("a file that vanishes") << "remove"
                                              << "deixou de existir enquanto era enviado" << true;
        // This row lowers the server's own limit to 100000 bytes through `importMaxBook`, below
        // the size of the year book.
        QTest::newRow("over the server's own maximum")
            << "server-max"
            << "mais que os 100000 bytes que este servidor aceita" << true;
        // `sent` is false only here: the client refuses the file before making any request.
        QTest::newRow("over the maximum of a remote import") << "huge"
                                                             << "mais que os 2147483648" << false;
    }
    void badFilesChangeNothing() {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QFETCH(bool, sent);
        // Only the "server-max" row edits the options; the others get a default server.
        const Served s = serve([&](server::SocketServerOptions& o) {
            if (change == QLatin1String("server-max"))
                o.importMaxBook = 100000;
        });
        const QString before = dump(s.url);
        const QString file = copyOf(year);
        // Resizing to (2 << 30) | 1 = 2147483649 bytes makes the file one byte over the 2147483648
        // quoted in the expected message.
        if (change == QLatin1String("huge")) {
            QFile f(file); // sparse: nothing is written
            QVERIFY(f.open(QIODevice::ReadWrite) && f.resize(qint64(2) << 30 | 1));
        }
        // Clears the log, so the later `take()` holds only this import's requests.
        requests.take();
        // Changed once its first part has gone.
        RemoteObserver observer;
        bool changed = false;
        // On the first Sending event the copy is changed once: grow appends a line, shrink cuts it
        // to half its size, remove deletes it.
        observer.progress = [&](const RemoteProgress& p) {
            if (p.stage != RemoteProgress::Stage::Sending || std::exchange(changed, true))
                return;
            QFile f(file);
            if (change == QLatin1String("grow") && f.open(QIODevice::Append))
                f.write("|9999|1|\r\n");
            else if (change == QLatin1String("shrink") && f.open(QIODevice::ReadWrite))
                f.resize(f.size() / 2);
            else if (change == QLatin1String("remove"))
                f.remove();
        };
        const auto net = connectTo(s);
        const RemoteImportResult r = importclient::importRemote(*net, {file}, only("01"), observer);
        QCOMPARE(r.status, Status::Refused);
        QVERIFY2(r.message.contains(message), qPrintable(r.message));
        // Some request must reach the server exactly when `sent` is true.
        QCOMPARE(requests.take().isEmpty(), !sent);
        QCOMPARE(dump(s.url), before);
        QVERIFY(spoolEmpty());
    }

    // A server written to the method list alone: the client says the
    // import is not offered, and nothing is sent beyond the first call.
    void notOfferedWithoutSessionCalls() {
        // With `sessionCalls` off, the server offers only the method list.
        const Served s = serve([](server::SocketServerOptions& o) { o.sessionCalls = false; });
        const QString before = dump(s.url);
        requests.take();
        const auto net = connectTo(s);
        const RemoteImportResult r = importclient::importRemote(*net, {minimal}, only("01"));
        QCOMPARE(r.status, Status::NotOffered);
        QVERIFY(!r.message.isEmpty());
        // Exactly one request reaches the server: the client asks once and sends nothing more.
        QCOMPARE(requests.take().size(), 1);
        QCOMPARE(dump(s.url), before);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRemoteImport)
#include "tst_remoteimport.moc"
