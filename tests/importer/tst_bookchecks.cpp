/*
 * Tests BookChecks by feeding it book records and comparing the findings it reports. Records come
 * either from an in-memory TinyBook, replayed in file order with a label per line, or from files
 * written by the test ledger generator and read back through EcdReader. Each data-driven row
 * applies a Change lambda to one balanced two-month book. goodBooks expects no findings, refusals
 * expects an error at a named record and field, and warnings expects exactly one warning and no
 * error. Other tests cover composeHistory and its length, the figures BookChecks exposes,
 * forwarding to a downstream handler, capping of repeated findings, and generated books, including
 * a year split into two halves.
 */
#include "importer/bookchecks.h"
#include "importer/composehistory.h"
#include "importer/ecdreader.h"
#include "tests/ecdbooks/ecdbookwriter.h"
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace importer;
using namespace ecdtest;

namespace {

// A small book held as typed records, fed to a handler in file order. Each
// line gets a label ("I250[1.0]": the first posting of the second entry), so
// that a test names the record a finding must point at.
struct TinyBook {
    Opening opening;
    // Starts as kind "G" with version "9.00"; exposesTheBook reads both values back through kind()
    // and version().
    BookKind kind{QStringLiteral("G"), QStringLiteral("9.00")};
    QList<Account> chart;
    QList<History> histories;
    QList<CostCentre> centres;
    // Holds one I150 period and the I155 rows that feed emits right after it.
    struct Month {
        BalancePeriod period;
        QList<Balance> balances;
    };
    QList<Month> months;
    // Holds one I200 entry and the I250 postings that follow it in the feed.
    struct Ent {
        Entry entry;
        QList<Posting> postings;
    };
    QList<Ent> entries;
    struct Result {
        ResultDate date;
        QList<ResultBalance> values;
    };
    QList<Result> results;
    // Fed after every other record and before end of file. These findings do not take a line of
    // their own, so their Place must name a line that some record already holds.
    QList<Finding> formFindings; // as a reader would report them

    // Maps each line number handed out by feed to its record label. It is rebuilt on every feed,
    // so labelOf only describes the most recent feed.
    QHash<qint64, QString> labels;

    void feed(EcdHandler& h) {
        labels.clear();
        qint64 line = 0;
        auto at = [&](const QString& label) {
            labels.insert(++line, label);
            // The field is always 0 here. A finding reports its own field, so the checks supply
            // the field number and not the feed.
            return Place{QStringLiteral("livro.txt"), line, 0};
        };
        h.opening(opening, at(QStringLiteral("0000")));
        h.bookKind(kind, at(QStringLiteral("I010")));
        // The index in each label is the position in the list, so a test that inserts or appends a
        // record shifts the labels of every later record of that type.
        for (qsizetype i = 0; i < chart.size(); ++i)
            h.account(chart[i], at(QStringLiteral("I050[%1]").arg(i)));
        for (qsizetype i = 0; i < histories.size(); ++i)
            h.history(histories[i], at(QStringLiteral("I075[%1]").arg(i)));
        for (qsizetype i = 0; i < centres.size(); ++i)
            h.costCentre(centres[i], at(QStringLiteral("I100[%1]").arg(i)));
        for (qsizetype m = 0; m < months.size(); ++m) {
            h.balancePeriod(months[m].period, at(QStringLiteral("I150[%1]").arg(m)));
            for (qsizetype i = 0; i < months[m].balances.size(); ++i)
                h.balance(months[m].balances[i], at(QStringLiteral("I155[%1.%2]").arg(m).arg(i)));
        }
        for (qsizetype e = 0; e < entries.size(); ++e) {
            h.entry(entries[e].entry, at(QStringLiteral("I200[%1]").arg(e)));
            for (qsizetype i = 0; i < entries[e].postings.size(); ++i)
                h.posting(entries[e].postings[i], at(QStringLiteral("I250[%1.%2]").arg(e).arg(i)));
        }
        for (qsizetype r = 0; r < results.size(); ++r) {
            h.resultDate(results[r].date, at(QStringLiteral("I350[%1]").arg(r)));
            for (qsizetype i = 0; i < results[r].values.size(); ++i)
                h.resultBalance(results[r].values[i],
                                at(QStringLiteral("I355[%1.%2]").arg(r).arg(i)));
        }
        // Form findings go straight to the handler's finding() and are not tied to a record call.
        // This mimics a reader that reports them as it parses.
        for (const Finding& f : formFindings)
            h.finding(f);
        // The end-of-file record gets the last line number, after all results.
        h.endOfFile(at(QStringLiteral("9999")));
    }

    // Formats a place as "label:field", for example "I155[1.0]:8". A line that feed never handed
    // out shows as "?".
    QString labelOf(const Place& p) const {
        return QStringLiteral("%1:%2").arg(labels.value(p.line, QStringLiteral("?"))).arg(p.field);
    }
};

// The parameters come in a different order from the Account members, so the braced list reorders
// them. The first member is always 2025-01-01, the start of the sample book.
Account acc(const char* code, const char* nature, char type, int level, const char* superior,
            const char* name) {
    return {QDate(2025, 1, 1),       QString::fromLatin1(nature), QLatin1Char(type),      level,
            QString::fromUtf8(code), QString::fromUtf8(superior), QString::fromUtf8(name)};
}

// The fifth member is left empty. The history code and the own history text default to empty,
// meaning the posting has neither.
Posting post(const char* account, const char* cc, qint64 value, char side,
             const char* historyCode = "", const char* history = "") {
    return {QString::fromUtf8(account),
            QString::fromUtf8(cc),
            value,
            QLatin1Char(side),
            QString(),
            QString::fromUtf8(historyCode),
            QString::fromUtf8(history)};
}

// Computes the final balance as initial + debits − credits, with debit balances positive and
// credit balances negative. For example, bal("1.1.02", "", 0, 0, 30000) gives −30000, which
// February's row for 1.1.02 then repeats as its initial balance.
Balance bal(const char* account, const char* cc, qint64 initial, qint64 debits, qint64 credits) {
    return {QString::fromUtf8(account), QString::fromUtf8(cc), initial, debits, credits,
            initial + debits - credits};
}

// Two months of a small company, closed on the last day, which also holds a
// normal entry. Rent is kept per cost centre.
TinyBook goodBook() {
    // The book is internally consistent. Each February initial equals January's final, every entry
    // balances, and the I355 values are the result balances on 28 February after entry 0003 but
    // before the closing entry 0004.
    TinyBook b;
    b.opening.start = QDate(2025, 1, 1);
    b.opening.end = QDate(2025, 2, 28);
    b.opening.name = QStringLiteral("Padaria São João Ltda.");
    b.opening.cnpj = QStringLiteral("11222333000181");
    b.chart = {
        acc("1", "01", 'S', 1, "", "ATIVO"),
        acc("1.1", "01", 'S', 2, "1", "ATIVO CIRCULANTE"),
        acc("1.1.01", "01", 'A', 3, "1.1", "Caixa"),
        acc("1.1.02", "01", 'A', 3, "1.1", "Banco conta movimento"),
        acc("2", "02", 'S', 1, "", "PASSIVO"),
        acc("2.3", "03", 'S', 2, "2", "PATRIMÔNIO LÍQUIDO"),
        acc("2.3.01", "03", 'A', 3, "2.3", "Capital social"),
        acc("2.3.02", "03", 'A', 3, "2.3", "Lucros acumulados"),
        acc("3", "04", 'S', 1, "", "RESULTADO"),
        acc("3.1", "04", 'S', 2, "3", "Receitas"),
        acc("3.1.01", "04", 'A', 3, "3.1", "Vendas"),
        acc("3.2", "04", 'S', 2, "3", "Despesas"),
        acc("3.2.01", "04", 'A', 3, "3.2", "Aluguel"),
    };
    b.histories = {{QStringLiteral("01"), QStringLiteral("Venda à vista")}};
    b.centres = {{QDate(2025, 1, 1), QStringLiteral("ADM"), QStringLiteral("Administração")},
                 {QDate(2025, 1, 1), QStringLiteral("FAB.01"), QStringLiteral("Fábrica")}};
    // January: cash 100000 + 50000 = 150000 and bank −30000. February: bank −30000 + 20000 =
    // −10000, sales −50000 + 70000 − 20000 = 0, and each rent centre is brought back to 0 by the
    // closing entry.
    b.months = {
        {{QDate(2025, 1, 1), QDate(2025, 1, 31)},
         {bal("1.1.01", "", 100000, 50000, 0), bal("1.1.02", "", 0, 0, 30000),
          bal("2.3.01", "", -100000, 0, 0), bal("3.1.01", "", 0, 0, 50000),
          bal("3.2.01", "ADM", 0, 20000, 0), bal("3.2.01", "FAB.01", 0, 10000, 0)}},
        {{QDate(2025, 2, 1), QDate(2025, 2, 28)},
         {bal("1.1.01", "", 150000, 0, 0), bal("1.1.02", "", -30000, 20000, 0),
          bal("2.3.01", "", -100000, 0, 0), bal("2.3.02", "", 0, 0, 40000),
          bal("3.1.01", "", -50000, 70000, 20000), bal("3.2.01", "ADM", 20000, 0, 20000),
          bal("3.2.01", "FAB.01", 10000, 0, 10000)}},
    };
    // Builds an I200. The last member is left as a null date.
    auto entry = [](const char* number, QDate date, qint64 total, char kind) {
        return Entry{QString::fromLatin1(number), date, total, QLatin1Char(kind), QDate()};
    };
    b.entries = {
        {entry("0001", QDate(2025, 1, 10), 50000, 'N'),
         {post("1.1.01", "", 50000, 'D', "01"), post("3.1.01", "", 50000, 'C', "01", "NF 12")}},
        {entry("0002", QDate(2025, 1, 20), 30000, 'N'),
         {post("3.2.01", "ADM", 20000, 'D', "", "Aluguel de janeiro"),
          post("3.2.01", "FAB.01", 10000, 'D', "", "Aluguel de janeiro"),
          post("1.1.02", "", 30000, 'C', "", "Aluguel de janeiro")}},
        {entry("0003", QDate(2025, 2, 28), 20000, 'N'),
         {post("1.1.02", "", 20000, 'D', "01"), post("3.1.01", "", 20000, 'C', "01")}},
        {entry("0004", QDate(2025, 2, 28), 70000, 'E'),
         {post("3.1.01", "", 70000, 'D', "", "Encerramento"),
          post("3.2.01", "ADM", 20000, 'C', "", "Encerramento"),
          post("3.2.01", "FAB.01", 10000, 'C', "", "Encerramento"),
          post("2.3.02", "", 40000, 'C', "", "Encerramento")}},
    };
    // −70000 is January's −50000 of sales plus the −20000 posted by entry 0003 on the same day.
    // Rent is kept per cost centre, as its postings are.
    b.results = {{{QDate(2025, 2, 28)},
                  {{QStringLiteral("3.1.01"), QString(), -70000},
                   {QStringLiteral("3.2.01"), QStringLiteral("ADM"), 20000},
                   {QStringLiteral("3.2.01"), QStringLiteral("FAB.01"), 10000}}}};
    return b;
}

using Change = std::function<void(TinyBook&)>;

// Formats each finding as "E label:field text" or "W label:field text" so tests can match a prefix
// and a fragment of the message.
QStringList describe(const BookChecks& c, const TinyBook& b) {
    QStringList out;
    for (const Finding& f : c.findings())
        out << QStringLiteral("%1 %2 %3")
                   .arg(f.severity == Finding::Severity::Error ? QStringLiteral("E")
                                                               : QStringLiteral("W"),
                        b.labelOf(f.place), f.text);
    return out;
}

// Records what reaches the loader, and whether the checks were done by then.
class Recorder : public EcdHandler {
public:
    // Stays null until the test sets it after constructing BookChecks around the recorder. While
    // it is null, errorsKnownAtEnd stays false.
    const BookChecks* checks = nullptr;
    QStringList calls;
    bool errorsKnownAtEnd = false;
    void opening(const Opening&, const Place&) override { calls << "0000"; }
    void bookKind(const BookKind&, const Place&) override { calls << "I010"; }
    void account(const Account&, const Place&) override { calls << "I050"; }
    void history(const History&, const Place&) override { calls << "I075"; }
    void costCentre(const CostCentre&, const Place&) override { calls << "I100"; }
    void balancePeriod(const BalancePeriod&, const Place&) override { calls << "I150"; }
    void balance(const Balance&, const Place&) override { calls << "I155"; }
    void entry(const Entry&, const Place&) override { calls << "I200"; }
    void posting(const Posting&, const Place&) override { calls << "I250"; }
    void resultDate(const ResultDate&, const Place&) override { calls << "I350"; }
    void resultBalance(const ResultBalance&, const Place&) override { calls << "I355"; }
    void finding(const Finding&) override { calls << "finding"; }
    // Samples hasErrors at the moment end of file is forwarded. A true value shows the checks had
    // already concluded before passing end of file on.
    void endOfFile(const Place&) override {
        calls << "end";
        errorsKnownAtEnd = checks && checks->hasErrors();
    }
};

// Checks a written book as the import reads it.
struct CheckedFile {
    BookChecks checks;
    QStringList findings;
};

// Reads the file through EcdReader with the BookChecks as its handler. Findings are formatted with
// their real line numbers, since no TinyBook labels exist for a file.
void checkFile(const QString& path, CheckedFile& out) {
    EcdReader(path).read(out.checks);
    for (const Finding& f : out.checks.findings())
        out.findings << QStringLiteral("%1:%2 %3").arg(f.place.line).arg(f.place.field).arg(f.text);
}

// Takes the hash by value and returns the copy without zero entries. erase returns the next
// iterator, so the loop advances only when nothing is erased.
QHash<QString, qint64> nonZero(QHash<QString, qint64> balances) {
    for (auto it = balances.begin(); it != balances.end();)
        it = it.value() == 0 ? balances.erase(it) : std::next(it);
    return balances;
}

} // namespace

// Registers the std::function alias with the meta-type system, which QTest::addColumn and QFETCH
// need in order to carry Change values.
Q_DECLARE_METATYPE(Change)

class BookChecksTest : public QObject {
    Q_OBJECT
private slots:
    void goodBooks_data();
    void goodBooks();
    void refusals_data();
    void refusals();
    void warnings_data();
    void warnings();
    void composedHistory_data();
    void composedHistory();
    void exposesTheBook();
    void forwardsEverythingAndChecksBeforeTheEnd();
    void repeatedFaultsAreCounted();
    void generatedBookIsCleanAndComplete();
    void yearInTwoBooksIsContinuous();
};

// Books that must pass without any finding.
void BookChecksTest::goodBooks_data() {
    // Each row alters goodBook; the test then expects no finding at all and no error.
    QTest::addColumn<Change>("change");
    QTest::addRow("two months closed on a day with a normal entry") << Change([](TinyBook&) {});
    // A single I355 per account is also accepted. Rent's 30000 is the sum of ADM's 20000 and
    // FAB.01's 10000.
    QTest::addRow("I355 per account though postings carry cost centres") << Change([](TinyBook& b) {
        b.results[0].values = {{QStringLiteral("3.1.01"), QString(), -70000},
                               {QStringLiteral("3.2.01"), QString(), 30000}};
    });
    QTest::addRow("January closed too: February's I355 starts after it") << Change([](TinyBook& b) {
        // Close January on the 31st; February then only holds its own result.
        b.entries.insert(
            2, {{QStringLiteral("0002A"), QDate(2025, 1, 31), 50000, QLatin1Char('E'), QDate()},
                {post("3.1.01", "", 50000, 'D'), post("3.2.01", "ADM", 20000, 'C'),
                 post("3.2.01", "FAB.01", 10000, 'C'), post("2.3.02", "", 20000, 'C')}});
        // After January's closing, sales and both rent rows end the month at zero, and profit
        // holds −20000.
        b.months[0].balances = {
            bal("1.1.01", "", 100000, 50000, 0),     bal("1.1.02", "", 0, 0, 30000),
            bal("2.3.01", "", -100000, 0, 0),        bal("2.3.02", "", 0, 0, 20000),
            bal("3.1.01", "", 0, 50000, 50000),      bal("3.2.01", "ADM", 0, 20000, 20000),
            bal("3.2.01", "FAB.01", 0, 10000, 10000)};
        // Rent has no February row because nothing posts to it in February. Profit goes from
        // −20000 to −40000.
        b.months[1].balances = {
            bal("1.1.01", "", 150000, 0, 0), bal("1.1.02", "", -30000, 20000, 0),
            bal("2.3.01", "", -100000, 0, 0), bal("2.3.02", "", -20000, 0, 20000),
            bal("3.1.01", "", 0, 20000, 20000)};
        // February's closing now only carries February's 20000 of sales into profit.
        b.entries[4].postings = {post("3.1.01", "", 20000, 'D'), post("2.3.02", "", 20000, 'C')};
        b.entries[4].entry.total = 20000;
        b.results = {{{QDate(2025, 1, 31)},
                      {{QStringLiteral("3.1.01"), QString(), -50000},
                       {QStringLiteral("3.2.01"), QStringLiteral("ADM"), 20000},
                       {QStringLiteral("3.2.01"), QStringLiteral("FAB.01"), 10000}}},
                     {{QDate(2025, 2, 28)}, {{QStringLiteral("3.1.01"), QString(), -20000}}}};
    });
    QTest::addRow("half-year book: result accounts open with the result so far")
        << Change([](TinyBook& b) {
               // The months before the book left 100,00 of sales; they reach the I355.
               b.months[0].balances[3] = bal("3.1.01", "", -10000, 0, 50000);
               // Raising the bank's January initial to 10000 keeps the January initials summing to
               // zero: 100000 + 10000 − 100000 − 10000. The bank's later rows follow: −20000 at
               // the end of January, then 0.
               b.months[0].balances[1] = bal("1.1.02", "", 10000, 0, 30000);
               b.months[1].balances[1] = bal("1.1.02", "", -20000, 20000, 0);
               // Sales reach −60000 by the end of January, so February needs 80000 of debits to
               // bring them to zero: −60000 + 80000 − 20000.
               b.months[1].balances[4] = bal("3.1.01", "", -60000, 80000, 20000);
               // entries[3] is the closing entry here. It now debits 80000 of sales and credits
               // 50000 of profit alongside the 30000 of rent.
               b.entries[3].postings[0].value = 80000;
               b.entries[3].postings[3].value = 50000;
               b.entries[3].entry.total = 80000;
               b.months[1].balances[3] = bal("2.3.02", "", 0, 0, 50000);
               // −80000 is January's −60000 plus February's −20000 before closing.
               b.results[0].values[0].value = -80000;
           });
}

void BookChecksTest::goodBooks() {
    QFETCH(Change, change);
    TinyBook b = goodBook();
    change(b);
    BookChecks c;
    b.feed(c);
    QCOMPARE(describe(c, b), QStringList());
    QVERIFY(!c.hasErrors());
}

// Each fault refuses the book with a finding at the record and field at fault.
void BookChecksTest::refusals_data() {
    // "where" is the label and field the error must point at. "says" is a fragment its text must
    // contain.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("says");

    // Builds a Change that only replaces the book kind of the I010 record.
    auto kind = [](const char* k) {
        return Change([k](TinyBook& b) { b.kind.kind = QString::fromLatin1(k); });
    };
    QTest::addRow("summarised journal R") << kind("R") << "I010:2"
                                          << "contariam os mesmos";
    QTest::addRow("auxiliary journal A") << kind("A") << "I010:2"
                                         << "contariam os mesmos";
    QTest::addRow("daily balances B") << kind("B") << "I010:2"
                                      << "não traz as partidas";
    QTest::addRow("auxiliary ledger Z") << kind("Z") << "I010:2"
                                        << "Razão Auxiliar";
    QTest::addRow("unknown kind") << kind("Q") << "I010:2"
                                  << "desconhecido";
    // The expected place is field 17 of the 0000 record.
    QTest::addRow("partnership book")
        << Change([](TinyBook& b) { b.opening.tipEcd = 2; }) << "0000:17"
        << "sociedade em conta de participação";
    QTest::addRow("functional currency")
        << Change([](TinyBook& b) { b.opening.identMf = QStringLiteral("S"); }) << "0000:19"
        << "moeda funcional";
    QTest::addRow("empty book kind") << Change([](TinyBook& b) { b.kind.kind.clear(); }) << "I010:2"
                                     << "desconhecido";

    // Postings of entry 0001 total 50000, so the stated total of 50001 is one cent above them.
    QTest::addRow("entry total above its postings")
        << Change([](TinyBook& b) { b.entries[0].entry.total = 50001; }) << "I200[0]:4"
        << "desequilibrado";
    // The bank rows are adjusted to the 29999 credit, so the balances still match the postings and
    // only the entry is out of balance. Amounts are in cents and shown with a decimal comma, so
    // 29999 appears as "299,99".
    QTest::addRow("entry debits differ from credits") << Change([](TinyBook& b) {
        b.entries[1].postings[2].value = 29999;
        b.months[0].balances[1] = bal("1.1.02", "", 0, 0, 29999);
        b.months[1].balances[1] = bal("1.1.02", "", -29999, 20000, 0);
    }) << "I200[1]:4"
                                                      << "a crédito 299,99";

    // An initial of 99999 and debits of 50001 still end at 150000, so February's continuity holds
    // and only the debit total differs from the postings.
    QTest::addRow("I155 debits not the postings'")
        << Change([](TinyBook& b) { b.months[0].balances[0] = bal("1.1.01", "", 99999, 50001, 0); })
        << "I155[0.0]:6"
        << "o I155 informa 500,01, mas as partidas somam 500,00";
    // The initial of 20000 still matches January's final. Only the credits, 19000 against postings
    // of 20000, are wrong.
    QTest::addRow("I155 credits not the postings'")
        << Change(
               [](TinyBook& b) { b.months[1].balances[5] = bal("3.2.01", "ADM", 20000, 0, 19000); })
        << "I155[1.5]:7"
        << "centro de custo ADM em 02/2025: o I155 informa 190,00, mas as partidas somam 200,00";
    QTest::addRow("postings in a month without I155") << Change([](TinyBook& b) {
        // Removing January's FAB.01 rent row makes the FAB.01 posting of entry 0002 fall in a
        // month without an I155. February's row then starts from zero.
        b.months[0].balances.removeAt(5); // rent of the factory in January
        b.months[1].balances[6] = bal("3.2.01", "FAB.01", 0, 10000, 10000);
    }) << "I250[1.1]:2"
                                                      << "nenhum saldo (I155)";
    // Positive amounts are shown with "D": 150000 + 0 − 0 prints as "1.500,00 D", against the
    // stated 150001.
    QTest::addRow("initial plus movement is not the final")
        << Change([](TinyBook& b) { b.months[1].balances[0].final = 150001; }) << "I155[1.0]:8"
        << "dá 1.500,00 D, mas o saldo final informado é 1.500,01 D";
    // bal recomputes the final from the new initial, so only the break from January's 150000 is at
    // fault.
    QTest::addRow("initial differs from last month's final")
        << Change([](TinyBook& b) { b.months[1].balances[0] = bal("1.1.01", "", 150100, 0, 0); })
        << "I155[1.0]:4"
        << "difere do saldo final de 01/2025";
    // The duplicate is appended as the seventh January row, hence the index 6 in its label.
    QTest::addRow("I155 repeated") << Change([](TinyBook& b) {
        b.months[0].balances.append(bal("2.3.01", "", -100000, 0, 0));
    }) << "I155[0.6]:2"
                                   << "repetido";

    // Negative amounts are shown with "C": −70001 is "700,01 C" against the 700,00 C the book
    // gives.
    QTest::addRow("I355 not the balance before closing")
        << Change([](TinyBook& b) { b.results[0].values[0].value = -70001; }) << "I355[0.0]:4"
        << "o I355 informa 700,01 C, mas os saldos e partidas do livro dão 700,00 C";
    // Zero is ADM rent's balance after the closing entry. The expected value is its 20000 D before
    // closing.
    QTest::addRow("I355 after the closing entry")
        << Change([](TinyBook& b) { b.results[0].values[1].value = 0; }) << "I355[0.1]:4"
        << "dão 200,00 D";
    // −50000 leaves out entry 0003 of the closing day. The checks still expect −70000.
    QTest::addRow("I355 without the day's normal entry")
        << Change([](TinyBook& b) { b.results[0].values[0].value = -50000; }) << "I355[0.0]:4"
        << "dão 700,00 C";
    // A missing I355 has no row of its own to point at, so the finding goes to the I350 record at
    // field 0.
    QTest::addRow("I355 missing for an account with a balance")
        << Change([](TinyBook& b) { b.results[0].values.removeAt(2); }) << "I350[0]:0"
        << "Falta o saldo antes do encerramento (I355) da conta 3.2.01, centro de custo FAB.01";
    QTest::addRow("I355 of a balance-sheet account") << Change([](TinyBook& b) {
        b.results[0].values.append({QStringLiteral("1.1.01"), QString(), 150000});
    }) << "I355[0.3]:2"
                                                     << "não é conta de resultado";

    QTest::addRow("posting to an account outside the chart")
        << Change([](TinyBook& b) { b.entries[0].postings[0].account = QStringLiteral("1.1.09"); })
        << "I250[0.0]:2"
        << "A conta 1.1.09 não está no plano de contas";
    QTest::addRow("I155 of an account outside the chart")
        << Change([](TinyBook& b) { b.months[0].balances.append(bal("9.9", "", 0, 0, 0)); })
        << "I155[0.6]:2"
        << "A conta 9.9 não está no plano de contas";
    QTest::addRow("I355 of an account outside the chart")
        << Change([](TinyBook& b) {
               b.results[0].values.append({QStringLiteral("3.9"), QString(), 0});
           })
        << "I355[0.3]:2"
        << "A conta 3.9 não está no plano de contas";
    QTest::addRow("posting to a synthetic account")
        << Change([](TinyBook& b) { b.entries[0].postings[0].account = QStringLiteral("1.1"); })
        << "I250[0.0]:2"
        << "é sintética";
    // FAB.01 appears five times: January's and February's I155 rows, postings in entries 0002 and
    // 0004, and the I355. Balances are fed before entries, so the first occurrence reported is
    // January's I155 at index 5.
    QTest::addRow("cost centre not registered")
        << Change([](TinyBook& b) { b.centres.removeAt(1); }) << "I155[0.5]:3"
        << "O centro de custo FAB.01 não está cadastrado (I100) (5 ocorrências)";
    // entries[2] is entry 0003. Its second posting now names history code 77, which is not among
    // the histories.
    QTest::addRow("standard history not registered")
        << Change([](TinyBook& b) { b.entries[2].postings[1].historyCode = QStringLiteral("77"); })
        << "I250[2.1]:7"
        << "O histórico padronizado 77 não está cadastrado";

    // chart[3] is 1.1.02. The fault is reported at field 7 of its I050.
    QTest::addRow("superior not in the chart")
        << Change([](TinyBook& b) { b.chart[3].superior = QStringLiteral("1.9"); }) << "I050[3]:7"
        << "A conta superior 1.9 da conta 1.1.02 não está no plano de contas";
    QTest::addRow("superior analytic") << Change([](TinyBook& b) {
        // 1.1.01 is analytic. Setting level 4 keeps the one-level step intact, so the only fault
        // left is an analytic superior.
        b.chart[3].superior = QStringLiteral("1.1.01");
        b.chart[3].level = 4;
    }) << "I050[3]:7"
                                       << "é analítica";
    // "1" is at level 1 while 1.1.02 is at level 3.
    QTest::addRow("superior two levels up")
        << Change([](TinyBook& b) { b.chart[3].superior = QStringLiteral("1"); }) << "I050[3]:7"
        << "deveria estar um nível acima";
    QTest::addRow("no superior below level 1")
        << Change([](TinyBook& b) { b.chart[3].superior.clear(); }) << "I050[3]:7"
        << "não informa a conta superior";
    // The copy of 1.1.01 is appended after the thirteen accounts, so it carries index 13.
    QTest::addRow("account listed twice")
        << Change([](TinyBook& b) { b.chart.append(b.chart[2]); }) << "I050[13]:6"
        << "mais de uma vez";
    QTest::addRow("standard history listed twice")
        << Change([](TinyBook& b) { b.histories.append(b.histories[0]); }) << "I075[1]:2"
        << "O histórico padronizado 01 aparece mais de uma vez";
    QTest::addRow("cost centre listed twice")
        << Change([](TinyBook& b) { b.centres.append(b.centres[0]); }) << "I100[2]:3"
        << "O centro de custo ADM aparece mais de uma vez";
    QTest::addRow("cost centre without a code")
        << Change([](TinyBook& b) { b.centres[1].code.clear(); }) << "I100[1]:3"
        << "Centro de custo sem código";
    // 31 December 2024 falls one day before the book starts on 1 January 2025.
    QTest::addRow("entry outside the book's period")
        << Change([](TinyBook& b) { b.entries[0].entry.date = QDate(2024, 12, 31); }) << "I200[0]:3"
        << "fora do período do livro";
    QTest::addRow("a reader's finding of form") << Change([](TinyBook& b) {
        b.formFindings.append({Finding::Severity::Error, Place{QStringLiteral("livro.txt"), 3, 5},
                               QStringLiteral("data inválida")});
    }) << "I050[0]:5"
                                                << "data inválida";
}

void BookChecksTest::refusals() {
    QFETCH(Change, change);
    QFETCH(QString, where);
    QFETCH(QString, says);
    TinyBook b = goodBook();
    change(b);
    BookChecks c;
    b.feed(c);
    // The row passes if any error starts with the expected place and contains the fragment. Other
    // findings caused by the same change are tolerated.
    QVERIFY(c.hasErrors());
    const QStringList found = describe(c, b);
    const QString wanted = QStringLiteral("E %1 ").arg(where);
    bool ok = false;
    for (const QString& f : found)
        ok = ok || (f.startsWith(wanted) && f.contains(says));
    // On a miss, every finding is logged to show where the error actually landed.
    if (!ok)
        qWarning().noquote() << found.join(QLatin1Char('\n'));
    QVERIFY2(ok, qPrintable(wanted + says));
}

// Warnings are reported and do not refuse the book.
void BookChecksTest::warnings_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("where"); // empty: no warning
    QTest::addColumn<QString>("says");

    // Inserted at index 4, after 1.1.02, with no balance row and no posting.
    QTest::addRow("analytic account without movement")
        << Change([](TinyBook& b) {
               b.chart.insert(4, acc("1.1.03", "01", 'A', 3, "1.1", "Estoques"));
           })
        << "I050[4]:6"
        << "A conta analítica 1.1.03 não tem saldo nem movimento";
    QTest::addRow("analytic account with a zero I155 only") << Change([](TinyBook& b) {
        b.chart.insert(4, acc("1.1.03", "01", 'A', 3, "1.1", "Estoques"));
        b.months[0].balances.append(bal("1.1.03", "", 0, 0, 0));
    }) << "I050[4]:6"
                                                            << "não tem saldo nem movimento";
    // "Venda à vista" (13) + space + own text.
    QTest::addRow("composed history of 201 characters")
        << Change([](TinyBook& b) {
               // Entry 0001's second posting uses standard history 01, so the composed text is 13
               // + 1 + 187 = 201 characters.
               b.entries[0].postings[1].history = QString(187, QLatin1Char('x'));
           })
        << "I250[0.1]:8"
        << "Histórico com 201 caracteres no lançamento 0001";
    QTest::addRow("composed history of exactly 200 characters") << Change([](TinyBook& b) {
        // 13 + 1 + 186 = 200 characters, which must produce no warning.
        b.entries[0].postings[1].history = QString(186, QLatin1Char('x'));
    }) << ""
                                                                << "";
    QTest::addRow("own history of 200 characters, one outside the BMP") << Change([](TinyBook& b) {
        // Posting 0 of entry 0002 has no standard history. 199 letters plus the emoji count as 200
        // characters although they take 201 UTF-16 units, so the single warning expected concerns
        // the emoji and not the length.
        b.entries[1].postings[0].history = QString(199, QLatin1Char('y')) + QStringLiteral("🏠");
    }) << "I250[1.0]:8"
                                                                        << "U+1F3E0 \"🏠\"";
    QTest::addRow("own history of 201 characters without a standard one")
        << Change([](TinyBook& b) {
               b.entries[1].postings[0].history = QString(201, QLatin1Char('y'));
           })
        << "I250[1.0]:8"
        << "201 caracteres";
    // An empty "where" means the change must produce no finding at all.
    QTest::addRow("euro sign is in Windows-1252")
        << Change([](TinyBook& b) { b.chart[2].name = QStringLiteral("Caixa em €"); }) << ""
        << "";
    QTest::addRow("arrow in an account name")
        << Change([](TinyBook& b) { b.chart[2].name = QStringLiteral("Caixa → filial"); })
        << "I050[2]:8"
        << "U+2192";
    QTest::addRow("emoji in a posting history") << Change([](TinyBook& b) {
        b.entries[1].postings[0].history = QStringLiteral("Aluguel 🏠");
    }) << "I250[1.0]:8"
                                                << "saem como \"?\"";
    QTest::addRow("Cyrillic letter in a cost centre name")
        << Change([](TinyBook& b) { b.centres[0].name = QStringLiteral("Администрация"); })
        << "I100[0]:4"
        << "O nome do centro de custo";
}

void BookChecksTest::warnings() {
    QFETCH(Change, change);
    QFETCH(QString, where);
    QFETCH(QString, says);
    TinyBook b = goodBook();
    change(b);
    BookChecks c;
    b.feed(c);
    // A warning must never count as an error.
    QCOMPARE(c.errorCount(), 0);
    const QStringList found = describe(c, b);
    if (where.isEmpty()) {
        QCOMPARE(found, QStringList());
        return;
    }
    // Exactly one finding is allowed, so a change that also triggers a second warning fails the
    // row.
    QCOMPARE(found.size(), 1);
    QVERIFY2(found[0].startsWith(QStringLiteral("W %1 ").arg(where)) && found[0].contains(says),
             qPrintable(found[0]));
}

void BookChecksTest::composedHistory_data() {
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("composed");
    QTest::addRow("both") << "Venda à vista"
                          << "NF 12"
                          << "Venda à vista NF 12";
    QTest::addRow("standard only") << "Venda à vista"
                                   << ""
                                   << "Venda à vista";
    QTest::addRow("own only") << ""
                              << "Aluguel"
                              << "Aluguel";
    QTest::addRow("neither") << ""
                             << ""
                             << "";
    // One character each, as the file writes them, though two UTF-16 units.
    QTest::addRow("characters outside the BMP") << "Aluguel 🏠"
                                                << "𠮷 NF 12"
                                                << "Aluguel 🏠 𠮷 NF 12";
}

// composeHistory joins the standard and own text with one space only when both are present. The
// length function must equal the composed text's code-point count, not its UTF-16 length.
void BookChecksTest::composedHistory() {
    QFETCH(QString, standard);
    QFETCH(QString, own);
    QFETCH(QString, composed);
    QCOMPARE(composeHistory(standard, own), composed);
    QCOMPARE(composedHistoryLength(standard, own), composed.toUcs4().size());
}

void BookChecksTest::exposesTheBook() {
    TinyBook b = goodBook();
    BookChecks c;
    b.feed(c);
    // The period comes from the 0000 record, and the kind and version from the I010 record.
    QCOMPARE(c.start(), QDate(2025, 1, 1));
    QCOMPARE(c.end(), QDate(2025, 2, 28));
    QCOMPARE(c.kind(), QStringLiteral("G"));
    QCOMPARE(c.version(), QStringLiteral("9.00"));
    QCOMPARE(c.counts().accounts, 13);
    QCOMPARE(c.counts().costCentres, 2);
    QCOMPARE(c.counts().histories, 1);
    QCOMPARE(c.counts().months, 2);
    // Four entries with 2 + 3 + 2 + 4 = 11 postings.
    QCOMPARE(c.counts().entries, 4);
    QCOMPARE(c.counts().postings, 11);
    // The first I155 of each account; rent summed over its cost centres;
    // accumulated profit first appears in February at zero.
    const QHash<QString, qint64> initial{
        {QStringLiteral("1.1.01"), 100000},  {QStringLiteral("1.1.02"), 0},
        {QStringLiteral("2.3.01"), -100000}, {QStringLiteral("3.1.01"), 0},
        {QStringLiteral("3.2.01"), 0},       {QStringLiteral("2.3.02"), 0}};
    // Accounts absent from a month still appear once they have a row. Rent's initial of 0 is the
    // sum of ADM's 0 and FAB.01's 0.
    QCOMPARE(c.initialBalances(), initial);
    // Thirteen rows: six in January and seven in February.
    QCOMPARE(c.monthBalances().size(), 13);
    // Index 11 is February's sixth row, after January's six: ADM rent, with initial 20000 and the
    // closing's 20000 of credits.
    const BookChecks::MonthBalance& m = c.monthBalances()[11];
    QCOMPARE(m.start, QDate(2025, 2, 1));
    QCOMPARE(m.end, QDate(2025, 2, 28));
    QCOMPARE(m.account, QStringLiteral("3.2.01"));
    QCOMPARE(m.costCentre, QStringLiteral("ADM"));
    QCOMPARE(m.initial, 20000);
    QCOMPARE(m.credits, 20000);
    QCOMPARE(c.resultValues().size(), 3);
    // The first result value is sales, −70000 on the closing date.
    QCOMPARE(c.resultValues()[0].date, QDate(2025, 2, 28));
    QCOMPARE(c.resultValues()[0].value, -70000);
}

void BookChecksTest::forwardsEverythingAndChecksBeforeTheEnd() {
    TinyBook b = goodBook();
    // A total of 1 unbalances entry 0001, so the checks end with an error.
    b.entries[0].entry.total = 1;
    b.formFindings.append({Finding::Severity::Warning, Place{}, QStringLiteral("aviso")});
    Recorder r;
    // BookChecks forwards every record to the Recorder. The back pointer is set afterwards so that
    // the Recorder can query the checks when end of file arrives.
    BookChecks c(r);
    r.checks = &c;
    b.feed(c);
    QCOMPARE(r.calls.count("I050"), 13);
    QCOMPARE(r.calls.count("I155"), 13);
    QCOMPARE(r.calls.count("I250"), 11);
    QCOMPARE(r.calls.count("I355"), 3);
    // Only the fed form finding reaches the Recorder, which shows that the checks' own findings
    // are not forwarded through finding().
    QCOMPARE(r.calls.count("finding"), 1);
    QCOMPARE(r.calls.first(), QStringLiteral("0000"));
    QCOMPARE(r.calls.last(), QStringLiteral("end"));
    QVERIFY(r.errorsKnownAtEnd);
    // The single warning is the forwarded form finding.
    QCOMPARE(c.warningCount(), 1);
}

void BookChecksTest::repeatedFaultsAreCounted() {
    TinyBook b = goodBook();
    // 30 unbalanced entries of zero postings, each its own fault.
    for (int i = 0; i < 30; ++i)
        b.entries.append(TinyBook::Ent{
            {QStringLiteral("X%1").arg(i), QDate(2025, 2, 1), 100, QLatin1Char('N'), QDate()}, {}});
    BookChecks c;
    b.feed(c);
    // All 30 faults count as errors, though not all are listed.
    QCOMPARE(c.errorCount(), 30);
    // Beyond the kShownPerCheck findings shown, one summary finding follows. Together with the 10
    // it names, they account for all 30, and the summary keeps the error severity.
    QCOMPARE(c.findings().size(), BookChecks::kShownPerCheck + 1);
    QVERIFY(c.findings().last().text.contains(QStringLiteral("Mais 10 ocorrências")));
    QCOMPARE(c.findings().last().severity, Finding::Severity::Error);
}

// The generator's book, read back through the test feed, checks clean, and
// carries what the import must keep whole.
void BookChecksTest::generatedBookIsCleanAndComplete() {
    QTemporaryDir dir;
    LedgerPlan plan;
    plan.analyticAccounts = 40;
    plan.postings = 3000;
    plan.seed = 7;
    const EcdLedger ledger(plan);
    const QString path = dir.filePath(QStringLiteral("ano.txt"));
    // WrittenBook reports the counts the writer produced, which the read-back counts must match.
    const WrittenBook w = ledger.write(path);

    CheckedFile f;
    checkFile(path, f);
    QCOMPARE(f.findings, QStringList());
    const BookChecks& c = f.checks;
    QCOMPARE(c.counts().postings, w.postings);
    QVERIFY(w.postings > plan.postings); // and the closing entry's
    QCOMPARE(c.counts().entries, w.entries);
    QCOMPARE(c.counts().months, 12);
    QCOMPARE(c.counts().accounts, w.accounts);
    QVERIFY(!c.resultValues().isEmpty());
    // The first analytic code's initial balance must equal the ledger's balance on the plan's
    // start date.
    QCOMPARE(c.initialBalances().value(ledger.analyticCodes().first()),
             ledger.balancesAt(plan.start).value(ledger.analyticCodes().first()));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Records end with CR LF.
    QVERIFY(text.contains("|I010|G|9.00|\r\n"));
    QVERIFY(text.contains("|E||\r\n"));    // the closing entry
    // Text is written in Latin-1. The two-byte sequence checked next is the UTF-8 form of the same
    // letter and must be absent.
    QVERIFY(text.contains("servi\xE7os")); // Latin-1, not UTF-8
    QVERIFY(!text.contains("\xC3\xA7"));
    QVERIFY(text.contains("|1.1.01.000000000000002|")); // a code over 20 characters
    QVERIFY(text.contains("|PROD.LINHA.01|"));          // a cost centre over 4
    QVERIFY(text.contains(" - opera\xE7\xF5"
                          "es da filial de S\xE3o Jos\xE9 dos Campos|"));
    QVERIFY(text.contains("|J930|Maria da Concei\xE7\xE3o Ara\xFAjo|12345678909|Contador|900|"));
    // No empty lines and no record ending in a bare LF, so every line break is CR LF.
    QVERIFY(!text.contains("\n\n") && !text.contains("|\n"));
}

// A year as two half-year books: the second opens with the balances the
// first closes with, and together they carry the whole year's entries.
void BookChecksTest::yearInTwoBooksIsContinuous() {
    QTemporaryDir dir;
    LedgerPlan plan;
    plan.analyticAccounts = 25;
    plan.postings = 2000;
    plan.seed = 3;
    const EcdLedger ledger(plan);
    const WrittenBook whole = ledger.write(dir.filePath(QStringLiteral("ano.txt")));
    // Splitting after month 6 must yield exactly two files.
    const QStringList halves = ledger.writeSplit(dir.path(), QStringLiteral("semestre"), 6);
    QCOMPARE(halves.size(), 2);

    CheckedFile first, second;
    checkFile(halves[0], first);
    checkFile(halves[1], second);
    QCOMPARE(first.findings, QStringList());
    QCOMPARE(second.findings, QStringList());
    QCOMPARE(first.checks.end(), QDate(2025, 6, 30));
    QCOMPARE(second.checks.start(), QDate(2025, 7, 1));
    QCOMPARE(first.checks.counts().entries + second.checks.counts().entries, whole.entries);
    QCOMPARE(first.checks.counts().postings + second.checks.counts().postings, whole.postings);
    // Only the second half holds the closing, so only it carries result values.
    QVERIFY(first.checks.resultValues().isEmpty());
    QVERIFY(!second.checks.resultValues().isEmpty());

    // June's finals, summed per account, are July's initials.
    QHash<QString, qint64> june;
    // June's finals are summed over cost centres, and zero finals are skipped, to match the
    // per-account initials.
    for (const BookChecks::MonthBalance& m : first.checks.monthBalances())
        if (m.start == QDate(2025, 6, 1) && m.final != 0)
            june[m.account] += m.final;
    // Zero initials are dropped because initialBalances can list accounts that start at zero.
    const QHash<QString, qint64> july = nonZero(second.checks.initialBalances());
    QCOMPARE(july, june);
    QCOMPARE(july, ledger.balancesAt(QDate(2025, 7, 1)));

    // Given the year's closing balances, the next year continues from them.
    LedgerPlan next = plan;
    next.start = QDate(2026, 1, 1);
    next.end = QDate(2026, 12, 31);
    // The next year's ledger opens with the balances the first ledger holds on 1 January 2026,
    // which must not be empty.
    next.initialBalances = ledger.balancesAt(QDate(2026, 1, 1));
    QVERIFY(!next.initialBalances.isEmpty());
    const EcdLedger year2(next);
    const QString path2 = dir.filePath(QStringLiteral("ano2.txt"));
    year2.write(path2);
    CheckedFile third;
    checkFile(path2, third);
    QCOMPARE(third.findings, QStringList());
    // The third book's non-zero initials must reproduce the supplied opening balances exactly.
    QCOMPARE(nonZero(third.checks.initialBalances()), next.initialBalances);
}

// Runs the test object without a GUI application. The moc include supplies the meta-object code
// for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(BookChecksTest)
#include "tst_bookchecks.moc"
