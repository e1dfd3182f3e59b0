// The loader of ECD books: what reaches the database and the generated file,
// the same books whatever the order of import, and every refusal leaving
// the database as it was. Runs on SQLite, and on PostgreSQL in the _pg
// variant when GERARQPREV_TEST_PG_URL is set.
#include "../server/testdb.h"
#include "cli/gerar.h"
#include "cli/importar.h"
#include "db/dbgeral.h"
#include "db/sqlbatch.h"
#include "db/sqlrun.h"
#include "importer/bookchecks.h"
#include "importer/chartpicture.h"
#include "importer/loader.h"
#include "server/localserver.h"
#include "tests/ecdbooks/ecdbook.h"
#include "tests/ecdbooks/ecdbookwriter.h"
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace ecdtest;
using importer::Loader;
using importer::LoadReport;

namespace {

// The four days that bound the two half-year books of 2025; kJun30 and kDec31 are also each book's
// closing day.
const QDate kJan1(2025, 1, 1), kJun30(2025, 6, 30), kJul1(2025, 7, 1), kDec31(2025, 12, 31);

// The test company's year as two half-year books whose entry numbers both
// start at 000001, closing at 30/06 and 31/12; S1 substitutes H1 with one
// history and one number changed.
struct Year {
    // h1 and h2 are the halves of the year; s1 is a copy of h1 with a few fields changed, so it
    // covers the same period as the book it replaces.
    Book h1, h2, s1;
    // perMonth sets the entries per month given to yearEntries; h2 opens from h1.finalBalances(),
    // so the halves chain: whatever h1 ends with is exactly what h2 starts from.
    explicit Year(int perMonth) {
        h1 = book("h1.txt", kJan1, kJun30, openingBalances(), yearEntries(kJan1, kJun30, perMonth),
                  {kJun30});
        h2 = book("h2.txt", kJul1, kDec31, h1.finalBalances(), yearEntries(kJul1, kDec31, perMonth),
                  {kDec31});
        // Only the file name, finality, one history and one entry number differ from h1; finality
        // 1 is what lets it stand in for H1 rather than repeat it.
        s1 = h1;
        s1.file = "h1-substituto.txt";
        s1.finality = 1;
        s1.entries[1].posts[0].history = "histórico corrigido no livro substituto";
        s1.entries[2].number = "000002-A";
    }
    // Any id other than "H1" or "H2" gives s1, so "S1" in a plan and a mistyped id both load the
    // substitute.
    const Book& named(const QString& id) const { return id == "H1" ? h1 : id == "H2" ? h2 : s1; }
};

// Formats a cell for comparison: a null becomes "<null>", so it never equals an empty text; a date
// or date-time keeps only its ISO day, so 2024-12-31 reads the same whichever type the driver
// returns.
QString text(const QVariant& v) {
    if (v.isNull())
        return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

// Every row of the tables the import writes, as sorted text.
QStringList snapshot(QSqlDatabase& db) {
    // The tables are read in this fixed order. Rows are sorted within each table, so the order the
    // database returns them in never matters, but a row moving to another table does.
    QStringList out;
    for (const char* table : {"EMPRESA", "CONTADOR", "CONTCTBL", "CENTCUST", "PICTURE", "SALDINIC",
                              "LANCCONT", "PARTLANC", "PARTCCUS", "SALDDIA", "SALDMES"}) {
        QSqlQuery q(db);
        // A SELECT that fails makes the whole snapshot a single line naming that table.
        if (!q.exec(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table))))
            return {QStringLiteral("falhou: %1").arg(QLatin1String(table))};
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << text(q.value(i));
            // Each row is prefixed with its table name, so identical cell values in two tables
            // stay distinct lines, e.g. "SALDINIC|..." against "SALDMES|...".
            rows << QLatin1String(table) + QLatin1Char('|') + cells.join(QLatin1Char('|'));
        }
        rows.sort();
        out += rows;
    }
    return out;
}

// Joins every finding as "file:line: text" and appends the database error after a newline, so a
// test can search one text for a message whether it came from the checks, the loader or the
// database.
QString findingsText(const LoadReport& r) {
    QStringList lines;
    for (const importer::Finding& f : r.findings)
        lines << QStringLiteral("%1:%2: %3").arg(f.place.file).arg(f.place.line).arg(f.text);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + r.databaseError;
}

} // namespace

// Each test taking rows has a matching _data slot; the private helpers share one temporary
// directory and one current database name.
class TstLoader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void fullImportReachesTheFile_data();
    void fullImportReachesTheFile();
    void sameBooksWhateverTheOrder_data();
    void sameBooksWhateverTheOrder();
    void monthlyBooksInAnyOrder();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void simulationChangesNothing();
    void companyAndAccountant_data();
    void companyAndAccountant();
    void serverFindsEntriesByBookNumber_data();
    void serverFindsEntriesByBookNumber();
    void upgradeWidensAndKeeps();
    void levelPicture_data();
    void levelPicture();
    void bulkRowsComeBackAsWritten_data();
    void bulkRowsComeBackAsWritten();
    void bulkRefusalIsADatabaseError();
    void postingKeysComeBackAsTheyWere();

private:
    // Drops the previous database, if any, and opens a new empty one named "loaderN".
    QSqlDatabase fresh();
    // Defaults to company "01", a real import and the checks' refusal included.
    LoadReport load(QSqlDatabase& db, const QList<const Book*>& books,
                    const QString& company = "01", bool simulate = false, bool checked = true);
    // Runs the gerar command on the current database and returns the file it writes, or an empty
    // array on any failure.
    QByteArray generate();

    // Holds the generated files and the monthly books for the whole run.
    QTemporaryDir dir_;
    // The current database's name; fresh() and cleanup() drop it, so at most one test database
    // exists at a time.
    QString name_;
    // One counter for both database names and generated file names, so every name is unique within
    // the run.
    int serial_ = 0;
    // The full import's generated file and database, made once.
    QByteArray fullFile_;
    // The PICTURE descriptions after the full import, in IDTIPOPICT order, checked on every row of
    // fullImportReachesTheFile.
    QStringList pictures_;
    // Kept with fullFile_ so that later rows reuse the first row's import instead of repeating it.
    LoadReport fullReport_;
};

// When srvtest::unavailable() gives a reason, every test is skipped with it, e.g. when no database
// server can be reached.
void TstLoader::initTestCase() {
    const QString why = srvtest::unavailable();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(dir_.isValid());
}

// Runs after each test function, so no database outlives the test that made it.
void TstLoader::cleanup() {
    if (!name_.isEmpty())
        srvtest::dropAll(name_);
    name_.clear();
}

// Drops the database of an earlier call first: sameBooksWhateverTheOrder calls it once per plan
// and keeps only the latest.
QSqlDatabase TstLoader::fresh() {
    if (!name_.isEmpty())
        srvtest::dropAll(name_);
    name_ = QStringLiteral("loader%1").arg(++serial_);
    return srvtest::openFresh(name_);
}

// The loader as importBooks() drives it: behind the checks, which say why a
// book is refused. Unchecked, the checks' refusal is left out, so that a
// book they would refuse reaches the reconciliation.
LoadReport TstLoader::load(QSqlDatabase& db, const QList<const Book*>& books,
                           const QString& company, bool simulate, bool checked) {
    // A db::DatabaseError from any step becomes a report with outcome DatabaseError and the
    // exception text, so tests see it through findingsText instead of as an escaping exception.
    try {
        server::LocalServer methods(db);
        methods.setSnapshots(false);
        // The loader is given the company code and the simulate flag; finish() decides between
        // importing, simulating and refusing.
        Loader loader(db, methods, {company, simulate});
        QList<importer::Finding> found;
        bool refused = false;
        for (const Book* b : books) {
            // A new BookChecks for each book is attached only while that book is fed and detached
            // straight after, so one book's checks never see the next book's records.
            importer::BookChecks checks(loader);
            loader.readWith(&checks);
            b->feed(checks);
            loader.readWith(nullptr);
            if (checked) {
                found += checks.findings();
                // A single book with errors refuses the whole import: refused only ever turns
                // true, and finish() receives it once for all books.
                refused = refused || checks.hasErrors();
            }
        }
        // Called once after every book is read, so a refusal covers all books of the import
        // together.
        LoadReport r = loader.finish(refused);
        // The checks' findings come first, ahead of those the loader adds in finish().
        r.findings = found + r.findings;
        return r;
    } catch (const db::DatabaseError& e) {
        LoadReport r;
        r.outcome = LoadReport::Outcome::DatabaseError;
        r.databaseError = QString::fromUtf8(e.what());
        return r;
    }
}

QByteArray TstLoader::generate() {
    // Each call writes a new file, "manad-N.txt", taking its number from the counter shared with
    // database names.
    const QString dest = dir_.filePath(QStringLiteral("manad-%1.txt").arg(++serial_));
    QString out, err;
    QTextStream o(&out), e(&err);
    // Generates for company 01 over the whole of 2025 from the current database, capturing
    // standard output and errors in strings rather than the console.
    const int status = cli::runMain({"gerar", "--banco", srvtest::urlOf(name_), "--saida", dest,
                                     "--empresa", "01", "--inicio", "01/01/2025", "--fim",
                                     "31/12/2025", "--apuracao", "31/12/2025", "--silencioso"},
                                    o, e);
    o.flush();
    e.flush();
    // On a nonzero status the captured text is printed and an empty array returned; callers treat
    // empty as failure.
    if (status != 0) {
        qWarning("%s", qPrintable(out + err));
        return {};
    }
    QFile f(dest);
    // A file that cannot be opened also gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each row names a record type and a text that must appear inside at least one line of that type
// in the generated file.
void TstLoader::fullImportReachesTheFile_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("needle");
    QTest::newRow("I050: long dotted code, long name with accents")
        << "I050"
        << "|A|3|" + kCash + "|1.01|Caixa geral da matriz em Curitiba - movimento diário";
    QTest::newRow("I100: cost centre code longer than 4")
        << "I100"
        << "|" + kCentreA + "|Administração e finanças";
    QTest::newRow("I150: monthly balance of a long code") << "I150"
                                                          << "I150|" + kCash + "|012025|";
    QTest::newRow("I200: entry number with leading zeros, standard history, cost centre")
        << "I200"
        << "|" + kExpenses + "|" + kCentreA + "||" // then value, side, document, number
        ;
    QTest::newRow("I200: standard history then the posting's own")
        << "I200"
        << "|000004|N|Pagamento conforme nota fiscal nº 4 de material de escritório";
    QTest::newRow("I200: a number another book repeats keeps its form with a suffix")
        << "I200"
        << "|000001-2|N|";
    QTest::newRow("I250: result account before the closing") << "I250"
                                                             << "|" + kSales + "|";
}

void TstLoader::fullImportReachesTheFile() {
    QFETCH(QString, type);
    QFETCH(QString, needle);
    // Only the first row imports and generates; later rows reuse fullFile_. If a check fails
    // first, fullFile_ stays empty and the next row tries again.
    if (fullFile_.isEmpty()) {
        // 150 entries a month: the postings of a half year cross a batch.
        const Year year(150);
        QSqlDatabase db = fresh();
        fullReport_ = load(db, {&year.h1, &year.h2});
        QVERIFY2(fullReport_.outcome == LoadReport::Outcome::Imported,
                 qPrintable(findingsText(fullReport_)));
        QCOMPARE(fullReport_.books.size(), 2);
        // The first book of the report is compared with h1's own counts of entries and postings.
        QCOMPARE(fullReport_.books[0].entries, qint64(year.h1.entries.size()));
        qint64 postings = 0;
        for (const Ent& e : year.h1.entries)
            postings += e.posts.size();
        QCOMPARE(fullReport_.books[0].postings, postings);
        QVERIFY(postings > 2000);
        // The second book must have had balances and results checked against the database, not
        // merely loaded.
        QVERIFY(fullReport_.books[1].balancesChecked > 0);
        QVERIFY(fullReport_.books[1].resultsChecked > 0);
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT DSPICTURE FROM PICTURE ORDER BY IDTIPOPICT"));
        while (q.next())
            pictures_ << q.value(0).toString();
        fullFile_ = generate();
        QVERIFY(!fullFile_.isEmpty());
    }
    // The two PICTURE rows the import derives from the codes of the chart.
    QCOMPARE(pictures_, QStringList({"9.99.999999999999999999", "9.99.999999999999999999;1;_"}));
    const QString file = QString::fromLatin1(fullFile_);
    bool found = false;
    // Lines are split on CRLF; a line matches when it starts with the type and "|" and contains
    // the needle anywhere, e.g. type "I150" with needle "I150|" + kCash + "|012025|".
    for (const QString& line : file.split(QStringLiteral("\r\n")))
        if (line.startsWith(type + QLatin1Char('|')) && line.contains(needle))
            found = true;
    QVERIFY2(found, qPrintable(needle));
}

void TstLoader::sameBooksWhateverTheOrder_data() {
    // Imports separated by ";", books of one import joined by "+".
    QTest::addColumn<QString>("imports");
    // The plan whose generated file the imports must reproduce.
    QTest::addColumn<QString>("reference");
    QTest::newRow("halves in reverse order") << "H2;H1"
                                             << "H1;H2";
    QTest::newRow("halves in one import") << "H1+H2"
                                          << "H1;H2";
    QTest::newRow("halves in one import, reversed") << "H2+H1"
                                                    << "H1;H2";
    QTest::newRow("first half imported again") << "H1;H2;H1"
                                               << "H1;H2";
    QTest::newRow("the whole year imported again") << "H1;H2;H2+H1"
                                                   << "H1;H2";
    // A substitute after the original must leave what importing the substitute in H1's place
    // leaves.
    QTest::newRow("substitute after the original") << "H1;H2;S1"
                                                   << "S1;H2";
    QTest::newRow("substitute in the same import") << "H1+H2+S1"
                                                   << "S1;H2";
}

void TstLoader::sameBooksWhateverTheOrder() {
    QFETCH(QString, imports);
    QFETCH(QString, reference);
    // Twelve entries a month keeps each row small, since every row builds two databases.
    const Year year(12);
    // Builds one database per plan, one load call per ";" part. A part whose outcome is not
    // Imported is warned about and gives an empty array, which the QVERIFY after the call rejects.
    auto run = [&](const QString& plan) {
        QSqlDatabase db = fresh();
        for (const QString& one : plan.split(QLatin1Char(';'))) {
            QList<const Book*> books;
            for (const QString& id : one.split(QLatin1Char('+')))
                books << &year.named(id);
            const LoadReport r = load(db, books);
            if (r.outcome != LoadReport::Outcome::Imported) {
                qWarning("%s: %s", qPrintable(one), qPrintable(findingsText(r)));
                return QByteArray();
            }
        }
        return generate();
    };
    const QByteArray expected = run(reference);
    QVERIFY(!expected.isEmpty());
    const QByteArray got = run(imports);
    QVERIFY(!got.isEmpty());
    // Reports the first differing line, counted from 1; when one file is a prefix of the other,
    // the size comparison fails instead.
    if (got != expected) {
        const QList<QByteArray> a = expected.split('\n'), b = got.split('\n');
        for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i)
            if (a[i] != b[i])
                QFAIL(qPrintable(QStringLiteral("linha %1: esperada %2, gerada %3")
                                     .arg(i + 1)
                                     .arg(QString::fromLatin1(a[i]), QString::fromLatin1(b[i]))));
        QCOMPARE(b.size(), a.size());
    }
}

// Twelve monthly books through the command line, as a shell expands
// ECD-2025-*.txt and in calendar order: the same database, the same file.
void TstLoader::monthlyBooksInAnyOrder() {
    // plan.postings is the one setting changed from LedgerPlan's defaults before the ledger writes
    // the twelve months.
    ecdtest::LedgerPlan plan;
    plan.postings = 600;
    const ecdtest::EcdLedger ledger(plan);
    const QDir books(dir_.filePath(QStringLiteral("mensais")));
    QVERIFY(books.mkpath(QStringLiteral(".")));
    const QStringList months{"Janeiro", "Fevereiro", "Marco",    "Abril",   "Maio",     "Junho",
                             "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
    QStringList calendar;
    for (int m = 1; m <= 12; ++m) {
        // Each part covers one calendar month, e.g. February 2025 from the 1st to the 28th, with
        // its order taken from the month number.
        ecdtest::BookPart part;
        part.start = QDate(2025, m, 1);
        part.end = QDate(2025, m, part.start.daysInMonth());
        part.order = QString::number(m);
        // Files are named by month name, so an alphabetical sort puts "Abril" first and the shell
        // order differs from the calendar's.
        calendar << books.filePath(QStringLiteral("ECD-2025-%1.txt").arg(months[m - 1]));
        ledger.write(calendar.back(), part);
    }
    QStringList shell = calendar;
    shell.sort();
    // Guards the premise: if the two orders were equal, the comparison below would prove nothing.
    QVERIFY(shell != calendar);

    QStringList tables;
    QList<QByteArray> files;
    // The same import runs twice on fresh databases, first in sorted shell order and then in
    // calendar order.
    for (const QStringList& given : {shell, calendar}) {
        QSqlDatabase db = fresh();
        QString out, err;
        QTextStream o(&out), e(&err);
        const int status = cli::runMain(
            QStringList{"importar", "ecd", "--empresa", "01", "--banco", srvtest::urlOf(name_)} +
                given,
            o, e);
        o.flush();
        e.flush();
        QVERIFY2(status == cli::ExitOk, qPrintable(out + err));
        // The report lists the books in the order of their periods.
        qsizetype at = 0;
        // Each search starts where the previous book was found, so the loop passes only when the
        // report names the books in calendar order, Janeiro before Fevereiro and so on.
        for (const QString& book : calendar) {
            at = out.indexOf(QStringLiteral("Livro ") + book, at);
            QVERIFY2(at >= 0, qPrintable(book + QLatin1Char('\n') + out));
        }
        // The whole database of each run becomes one string, so tables[0] and tables[1] compare in
        // a single step.
        tables << snapshot(db).join(QLatin1Char('\n'));
        files << generate();
    }
    QCOMPARE(tables[0], tables[1]);
    QVERIFY(!files[0].isEmpty());
    QVERIFY(files[0] == files[1]);
}

void TstLoader::refusalsChangeNothing_data() {
    // The scenario number selects a case in refusalsChangeNothing's switch; message is a text the
    // findings must contain.
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("message");
    QTest::newRow("company code holding another CNPJ") << 0 << "já está cadastrada com o CNPJ";
    QTest::newRow("second company's chart conflicts") << 1 << "no plano deste banco tem natureza";
    QTest::newRow("an I155 the postings do not give") << 2 << "Conferência com o banco";
    QTest::newRow("later book starting from other balances") << 3 << "saldos iniciais do livro";
    QTest::newRow("earlier book not ending where the stored begin")
        << 4 << "livros seguintes já importados";
    QTest::newRow("an entry number twice in the book") << 5 << "mais de uma vez no livro";
    QTest::newRow("an entry outside the book's period") << 6 << "fora do período do livro";
    QTest::newRow("a summarised journal") << 7 << "Importe o Diário completo (tipo G)";
}

void TstLoader::refusalsChangeNothing() {
    QFETCH(int, scenario);
    QFETCH(QString, message);
    // Six entries a month is enough for every scenario, which only needs a few entries, e.g.
    // entries[3].
    const Year year(6);
    QSqlDatabase db = fresh();
    Book bad;
    // Stays "01" in every scenario but 1, which imports under a second company.
    QString company = "01";
    switch (scenario) {
    // H2 claims company 01 with another CNPJ after H1 has stored 01 with its own.
    case 0:
        bad = year.h2;
        bad.cnpj = "33444555000181";
        break;
    // H1 under the new company 02, with another CNPJ and its second account's nature changed,
    // meets the chart already stored by company 01.
    case 1:
        bad = year.h1;
        bad.cnpj = "33444555000181";
        bad.accounts[1].nature = "02";
        company = "02";
        break;
    // The spoil fields name kBank, September 2025 and 100; nothing is stored first and the checks'
    // refusal is left out, so the refusal expected is the loader's reconciliation with the
    // database.
    case 2:
        bad = year.h2;
        bad.spoilAccount = kBank;
        bad.spoilMonth = QDate(2025, 9, 1);
        bad.spoilBy = 100;
        break;
    // 5000 moves from capital to cash in H2's opening balances: the book still balances, but no
    // longer starts where the stored H1 ends.
    case 3:
        bad = year.h2;
        bad.initial[{kCash, {}}] += 5000;
        bad.initial[{kCapital, {}}] -= 5000;
        break;
    case 4: {
        // H2 alone is stored; this H1 has one more expense than the one H2
        // continues from.
        bad = book("h1-outro.txt", kJan1, kJun30, openingBalances(),
                   yearEntries(kJan1, kJun30, 6) +
                       QList<Ent>{{"099999",
                                   QDate(2025, 6, 10),
                                   {{kExpenses, kCentreA, 12345, 'D', {}, {}, "extra"},
                                    {kCash, {}, 12345, 'C', {}, {}, "extra"}}}},
                   {kJun30});
        break;
    }
    // The fourth entry takes the first entry's number, so one number appears twice in the same
    // book.
    case 5:
        bad = year.h2;
        bad.entries[3].number = bad.entries[0].number;
        break;
    // A date in January 2026 lies past H2's last day, 31/12/2025.
    case 6:
        bad = year.h2;
        bad.entries[3].date = QDate(2026, 1, 5);
        break;
    // Scenario 7: H2 declared as kind "R" instead of the complete journal.
    default:
        bad = year.h2;
        bad.kind = "R";
        break;
    }
    // What is stored first: H1 (H2 for the earlier-book case); nothing for
    // a book refused on its own.
    if (scenario == 4) {
        // The earlier-book case stores H2 first, so the bad H1 must end where the stored H2
        // begins.
        QCOMPARE(load(db, {&year.h2}).outcome, LoadReport::Outcome::Imported);
    } else if (scenario != 2) {
        const LoadReport first = load(db, {&year.h1});
        QVERIFY2(first.outcome == LoadReport::Outcome::Imported, qPrintable(findingsText(first)));
    }
    // Taken after the setup and before the bad book, so equality afterwards shows the refusal left
    // no row behind, including rows written before the refusal was decided.
    const QStringList before = snapshot(db);
    // The checks' refusal is included in every scenario but 2.
    const LoadReport r = load(db, {&bad}, company, false, scenario != 2);
    QCOMPARE(r.outcome, LoadReport::Outcome::Refused);
    QVERIFY2(findingsText(r).contains(message), qPrintable(findingsText(r)));
    QCOMPARE(snapshot(db), before);
}

// Starts from an empty database, so any row written by the simulation would show in the final
// snapshot.
void TstLoader::simulationChangesNothing() {
    const Year year(6);
    QSqlDatabase db = fresh();
    const QStringList before = snapshot(db);
    const LoadReport r = load(db, {&year.h1, &year.h2}, "01", true);
    QVERIFY2(r.outcome == LoadReport::Outcome::Simulated, qPrintable(findingsText(r)));
    QCOMPARE(r.books.size(), 2);
    // The second book covers July to December, six months.
    QCOMPARE(r.books[1].months, 6);
    QVERIFY(r.books[0].balancesChecked > 0);
    QCOMPARE(snapshot(db), before);
}

void TstLoader::companyAndAccountant_data() {
    // Each row's query must return at least one row; its cells, formatted by text() and joined by
    // "|", must equal expected.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("company from 0000 and I030")
        << "SELECT NMRAZSOCEMPR, NRINSJUREMPR, SGESTADO, NRINSCESTA, CDMUNICIPIO, NRREGJUNCOM"
           " FROM EMPRESA WHERE CDEMPRESA = '01'"
        << "Indústria e Comércio de Máquinas Agrícolas Paraná S.A.|11222333000181|PR|9012345678|"
           "4106902|41300012345";
    // NMEMPRESA was inserted before the import and must survive it.
    QTest::newRow("a short name of its own is kept")
        << "SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '01'"
        << "Máquinas Paraná";
    QTest::newRow("accountant from J930 900")
        << "SELECT NMCONTADOR, NRCPFRESPONS, NRCRCCONT2, DSENDINTERN, NRTELCONTATO FROM CONTADOR"
        << "Márcia Conceição de Araújo Figueiredo|52998224725|PR-012345/O-7|"
           "marcia@contabil.example|4133334444";
    // Contact fields the books do not carry keep the values inserted before the import.
    QTest::newRow("what the ECD does not carry is kept")
        << "SELECT NRINSJURCONT, NRCEP, DSLOGRADOURO FROM CONTADOR"
        << "44555666000199|80010-000|Rua XV de Novembro, 100";
    // Even though H2 is loaded before H1, the opening balance is dated 2024-12-31, the day before
    // kJan1, H1's start.
    QTest::newRow("opening balances at the day before the earliest book")
        << "SELECT DTSALDINIC, VRSALDINIC FROM SALDINIC WHERE CDCONTCTBL = '" + kBank + "'"
        << "2024-12-31|25000000";
}

void TstLoader::companyAndAccountant() {
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    const Year year(2);
    QSqlDatabase db = fresh();
    QSqlQuery q(db);
    // Stored before the import, as the screen's users would have them.
    QVERIFY(q.exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, NMRAZSOCEMPR, NRINSJUREMPR)"
                   " VALUES ('01', 'Máquinas Paraná', 'Razão antiga', '11.222.333/0001-81')"));
    QVERIFY(q.exec("INSERT INTO CONTADOR (CDEMPRESA, NMCONTADOR, NRINSJURCONT, NRCEP,"
                   " DSLOGRADOURO, DSENDINTERN) VALUES ('01', 'Antigo', '44555666000199',"
                   " '80010-000', 'Rua XV de Novembro, 100', 'antigo@example.com')"));
    // H2 comes before H1 within the same import, so anything taken from the earliest book must
    // follow the periods, not the load order.
    const LoadReport r = load(db, {&year.h2, &year.h1});
    QVERIFY2(r.outcome == LoadReport::Outcome::Imported, qPrintable(findingsText(r)));
    QVERIFY2(q.exec(sql), qPrintable(sql));
    QVERIFY(q.next());
    QStringList cells;
    for (int i = 0; i < q.record().count(); ++i)
        cells << text(q.value(i));
    QCOMPARE(cells.join(QLatin1Char('|')), expected);
}

// Each row asks GetCcLanc for a book entry number and a posting sequence, and expects the cost
// centre codes returned and the error code.
void TstLoader::serverFindsEntriesByBookNumber_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<QStringList>("centres");
    QTest::addColumn<int>("error");
    // The error code for a lookup that succeeds.
    const int none = int(suite::RemoteError::None);
    QTest::newRow("a book's number with leading zeros")
        << "000004" << 1 << QStringList{kCentreA} << none;
    QTest::newRow("the same number in the later book, with its suffix")
        << "000004-2" << 2 << QStringList{kCentreB} << none;
    QTest::newRow("a posting without cost centre") << "000004" << 3 << QStringList{} << none;
    QTest::newRow("a number no book has")
        << "000999-9" << 1 << QStringList{} << int(suite::RemoteError::BadArguments);
}

void TstLoader::serverFindsEntriesByBookNumber() {
    QFETCH(QString, entry);
    QFETCH(int, sequence);
    QFETCH(QStringList, centres);
    QFETCH(int, error);
    const Year year(2);
    QSqlDatabase db = fresh();
    const LoadReport r = load(db, {&year.h1, &year.h2});
    QVERIFY2(r.outcome == LoadReport::Outcome::Imported, qPrintable(findingsText(r)));
    // Both halves number their entries from 000001, so some of H2's numbers must be renumbered,
    // e.g. 000004 becoming 000004-2.
    QVERIFY(r.renumbered > 0);
    server::LocalServer srv(db);
    QList<suite::RemoteArg> args{suite::RemoteArg::text("01"), suite::RemoteArg::text(entry),
                                 suite::RemoteArg::text(QString::number(sequence))};
    // The arguments are the company, the book entry number and the posting sequence, all as text;
    // the first column of each returned row is a cost centre code.
    const suite::RemoteResult got = srv.call("GetCcLanc", args);
    QCOMPARE(int(got.error), error);
    QStringList codes;
    for (const QVariantList& row : got.packet.rows)
        codes << row[0].toString();
    QCOMPARE(codes, centres);
    // The journal shows the same numbers.
    args = {suite::RemoteArg::text("01"), suite::RemoteArg::date(kJan1),
            suite::RemoteArg::date(kDec31)};
    const suite::RemoteResult journal = srv.call("GetLancCont", args);
    QVERIFY(journal.ok());
    QStringList numbers;
    for (const QVariantList& row : journal.packet.rows)
        numbers << row[0].toString();
    // For a successful lookup, the journal for the year must list the same number; a failed lookup
    // asks nothing of the journal.
    QVERIFY(error != int(suite::RemoteError::None) || numbers.contains(entry));
}

// Opens its own database through openFresh with 3 as the second argument instead of fresh(), then
// writes a company, an account, an entry and a posting before db::applyMigrations runs.
void TstLoader::upgradeWidensAndKeeps() {
    if (!name_.isEmpty())
        srvtest::dropAll(name_);
    name_ = QStringLiteral("loader%1").arg(++serial_);
    QSqlDatabase db = srvtest::openFresh(name_, 3);
    QSqlQuery q(db);
    QVERIFY(
        q.exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, NMRAZSOCEMPR) VALUES ('01', 'A', 'A')"));
    QVERIFY(q.exec("INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL, CDNVCONTCTBL, IDTIPOCONT,"
                   " IDNATCONT, DTATUALIZ) VALUES ('1', 'ATIVO', 1, 'A', '1', '2025-01-01')"));
    QVERIFY(q.exec("INSERT INTO LANCCONT (CDEMPRESA, NRLANCCONT, DTLANCCONT) VALUES"
                   " ('01', 7, '2025-01-02')"));
    QVERIFY(q.exec("INSERT INTO PARTLANC (CDEMPRESA, NRLANCCONT, NRSEQLANC, DTLANCCONT,"
                   " CDCONTCTBL, VRLANCAMENT, IDNATLANC) VALUES ('01', 7, 1, '2025-01-02', '1',"
                   " 500, 'D')"));
    db::applyMigrations(db);
    // The posting trigger is back after the widening: a new posting counts.
    const QString code = QStringLiteral("1.01.0000000000000000000000000001");
    QVERIFY2(q.exec("INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL, CDNVCONTCTBL, IDTIPOCONT,"
                    " IDNATCONT, DTATUALIZ) VALUES ('" +
                    code + "', '" + QString(60, u'N') + "', 2, 'A', '1', '2025-01-01')"),
             qPrintable(q.lastError().text()));
    QVERIFY(q.exec("INSERT INTO PARTLANC (CDEMPRESA, NRLANCCONT, NRSEQLANC, DTLANCCONT,"
                   " CDCONTCTBL, VRLANCAMENT, IDNATLANC) VALUES ('01', 7, 2, '2025-01-02', '" +
                   code + "', 500, 'C')"));
    // The expected rows hold the earlier posting's 500 debit on account "1", kept through the
    // migrations, and the new posting's 500 credit on the long code.
    QVERIFY(q.exec("SELECT CDCONTCTBL, VRDEBITO, VRCREDITO FROM SALDDIA ORDER BY CDCONTCTBL"));
    QStringList rows;
    while (q.next())
        rows << text(q.value(0)) + "|" + text(q.value(1)) + "|" + text(q.value(2));
    QCOMPARE(rows, QStringList({"1|500|0", code + "|0|500"}));
    // The entry written before the migrations has no NRLANCEXT value.
    QVERIFY(q.exec("SELECT NRLANCEXT FROM LANCCONT"));
    QVERIFY(q.next());
    QVERIFY(q.value(0).isNull());
}

void TstLoader::levelPicture_data() {
    QTest::addColumn<QStringList>("codes"); // "code<superior<level"
    QTest::addColumn<QString>("picture");
    // Dots between one-digit, one-digit and two-digit levels give "9.9.99".
    QTest::newRow("dots") << QStringList{"1<<1",         "1.1<1<2", "1.1.01<1.1<3",
                                         "2.1.02<2.1<3", "2<<1",    "2.1<2<2"}
                          << "9.9.99";
    QTest::newRow("letters and other separators")
        << QStringList{"A<<1", "A-01<A<2", "A-01/X1<A-01<3"} << "X-99/XX";
    // Each row below expects an empty picture: the codes do not follow one separator and length
    // per level.
    QTest::newRow("a level without separator") << QStringList{"1<<1", "101<1<2"} << "";
    QTest::newRow("two lengths in one level") << QStringList{"1<<1", "1.01<1<2", "1.001<1<2"} << "";
    QTest::newRow("a code not under its superior") << QStringList{"1<<1", "2.01<1<2"} << "";
    QTest::newRow("a missing level") << QStringList{"1<<1", "1.1.1<1.1<3"} << "";
}

void TstLoader::levelPicture() {
    QFETCH(QStringList, codes);
    QFETCH(QString, picture);
    // Splits "code<superior<level" into a CodeShape; "1<<1" gives an empty superior for a
    // first-level code.
    QList<importer::CodeShape> shapes;
    for (const QString& c : codes) {
        const QStringList p = c.split(QLatin1Char('<'));
        shapes.append({p[0], p[1], p[2].toInt()});
    }
    QCOMPARE(importer::levelPicture(shapes), picture);
}

// The bulk writer (COPY text on PostgreSQL) must carry every character a
// book's text may hold, and tell a null from an empty or "\\N" text.
void TstLoader::bulkRowsComeBackAsWritten_data() {
    // Each row writes the same value into all seven rows of a new table.
    QTest::addColumn<QVariant>("text");
    QTest::newRow("tab, line feed and carriage return") << QVariant("a\tb\nc\rd");
    QTest::newRow("backslashes, one before N") << QVariant("NF 12\\34 \\N \\.");
    QTest::newRow("the end-of-data line") << QVariant("\\.");
    QTest::newRow("accents and symbols") << QVariant("Pagamento nº 4 — ção €");
    // A QVariant of type QString that is null, which must come back as a null and not as an empty
    // text.
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::QString));
    QTest::newRow("the letters of a null") << QVariant("\\N");
}

void TstLoader::bulkRowsComeBackAsWritten() {
    QFETCH(QVariant, text);
    QSqlDatabase db = fresh();
    QSqlQuery q(db);
    // N holds multiples of 10^10, beyond 32 bits, so a round trip through BIGINT is also checked.
    QVERIFY(q.exec("CREATE TABLE BULKT (N BIGINT NOT NULL, T VARCHAR(200), D DATE)"));
    QVERIFY(db.transaction());
    {
        // Writes three rows per statement: seven rows make statements of 3, 3 and 1.
        const auto rows = db::makeRowWriter(db, "BULKT", {"N", "T", "D"}, 3);
        for (int n = 1; n <= 7; ++n) // two full statements and a short one on SQLite
            rows->add({qint64(n) * 10000000000LL, text, QDate(2025, 2, n)});
        // flush() writes the last, short batch; written() must then count all seven rows.
        rows->flush();
        QCOMPARE(rows->written(), 7);
    }
    QVERIFY(db.commit());
    QVERIFY(q.exec("SELECT N, T, D FROM BULKT ORDER BY N"));
    int n = 0;
    while (q.next()) {
        ++n;
        QCOMPARE(q.value(0).toLongLong(), qint64(n) * 10000000000LL);
        // Nullness must match as well as the text, so "\\N" and a real null stay apart.
        QCOMPARE(q.value(1).isNull(), text.isNull());
        QCOMPARE(q.value(1).toString(), text.toString());
        QCOMPARE(q.value(2).toDate(), QDate(2025, 2, n));
    }
    QCOMPARE(n, 7);
}

// A row the table refuses fails the import with the database's words, and
// the connection stays usable for the rollback.
void TstLoader::bulkRefusalIsADatabaseError() {
    QSqlDatabase db = fresh();
    QSqlQuery q(db);
    QVERIFY(q.exec("CREATE TABLE BULKT (N BIGINT NOT NULL PRIMARY KEY)"));
    QVERIFY(db.transaction());
    {
        // Two rows per statement, so the first batch itself holds the duplicate key 1; the lambda
        // wraps both add() and flush(), so the exception may come from either.
        const auto rows = db::makeRowWriter(db, "BULKT", {"N"}, 2);
        QVERIFY_THROWS_EXCEPTION(db::DatabaseError, [&] {
            for (const qint64 n : {1, 1, 2})
                rows->add({n});
            rows->flush();
        }());
    }
    // The rollback must succeed after the failure, and no row of the batch may remain.
    QVERIFY(db.rollback());
    QVERIFY(q.exec("SELECT COUNT(*) FROM BULKT"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

// A large load drops the foreign keys among the postings' tables and puts
// them back before the commit: they come back exactly as they were, and
// putting them back refuses rows that break them.
void TstLoader::postingKeysComeBackAsTheyWere() {
    QSqlDatabase db = fresh();
    // Only PostgreSQL suspends foreign keys; SQLite keeps its keys during a load.
    if (!db::isPostgres(db))
        QSKIP("SQLite loads with its keys as they are");
    const QStringList tables{"LANCCONT", "PARTLANC", "PARTCCUS"};
    // Lists every foreign key in the database as table, constraint name and definition, sorted by
    // table and name; the query's result is not checked.
    auto keys = [&] {
        QSqlQuery q(db);
        q.exec("SELECT conrelid::regclass::text, conname, pg_get_constraintdef(oid)"
               " FROM pg_constraint WHERE contype = 'f' ORDER BY 1, 2");
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + ' ' + q.value(1).toString() + ' ' +
                       q.value(2).toString();
        return out;
    };
    const QStringList before = keys();
    QVERIFY(before.join('\n').contains("REFERENCES lanccont(cdempresa, nrlanccont)"));

    QVERIFY(db.transaction());
    // The returned list is what restoreForeignKeys needs to recreate the keys it dropped.
    QStringList restore = db::suspendForeignKeys(db, tables);
    QCOMPARE(restore.size(), 2); // postings to entries, cost centres to postings
    // Exactly the two suspended keys are gone while the load would run.
    QVERIFY(keys().size() == before.size() - 2);
    db::restoreForeignKeys(db, restore);
    QVERIFY(db.commit());
    // After the commit, names and definitions must match the list taken before.
    QCOMPARE(keys(), before);

    QVERIFY(db.transaction());
    restore = db::suspendForeignKeys(db, tables);
    QSqlQuery q(db);
    QVERIFY2(q.exec("INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL, CDNVCONTCTBL, IDTIPOCONT,"
                    " IDNATCONT, DTATUALIZ) VALUES ('1', 'Ativo', 1, 'A', '1', DATE '2025-01-01')"),
             qPrintable(q.lastError().text()));
    // An entry's posting whose entry is not there.
    QVERIFY2(q.exec("INSERT INTO PARTLANC (CDEMPRESA, NRLANCCONT, NRSEQLANC, DTLANCCONT,"
                    " CDCONTCTBL, VRLANCAMENT, IDNATLANC)"
                    " VALUES ('01', 999999, 1, DATE '2025-01-01', '1', 1, 'D')"),
             qPrintable(q.lastError().text()));
    // Restoring must throw because the posting above has no entry 999999; after the rollback, the
    // keys must equal the list taken before.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db::restoreForeignKeys(db, restore));
    QVERIFY(db.rollback());
    QCOMPARE(keys(), before);
}

QTEST_GUILESS_MAIN(TstLoader)
#include "tst_loader.moc"
