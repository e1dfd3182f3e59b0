/*
 * Keeps one company's shown entry numbers (NRLANCEXT) in step with the numbers the books give
 * their entries (NRLANCLIVRO). provisional() is called for each batch before it is inserted. It
 * returns each number to show, or null where a stored entry already shows or carries that number,
 * and a null marks the object pending. resolve() then reads every group of entries that shares a
 * book number or shows something else. It ranks each group by date and key, and writes the bare
 * number or a "-n" form to LANCCONT and PARTLANC. Both methods look numbers up through two InList
 * statements in groups of kGroup, with PostgreSQL planning each execution while they run.
 */
#include "importer/entrynumbers.h"
#include "db/dbgeral.h"
#include "db/sqlbatch.h"
#include "db/sqlrun.h"
#include <QHash>
#include <QSet>
#include <QSqlError>

namespace importer {
namespace {

// Size of every IN list and of every VALUES list, so 250 numbers are looked up as groups of 100,
// 100 and 50.
constexpr int kGroup = 100;

// Gives each stored entry with one of the numbers together with its key, which provisional()
// compares to firstKeyOfBook to tell this book from the others.
const QString kByNumber = QStringLiteral("SELECT NRLANCLIVRO, NRLANCCONT FROM LANCCONT"
                                         " WHERE CDEMPRESA = ? AND NRLANCLIVRO IN (%1)");
// Gives the numbers among the keys that some stored entry already shows.
const QString kByShown = QStringLiteral("SELECT NRLANCEXT FROM LANCCONT"
                                        " WHERE CDEMPRESA = ? AND NRLANCEXT IN (%1)");

// Sets `column` of the rows keyed (CDEMPRESA, NRLANCCONT) from pairs of key
// and text, kGroup pairs a statement (the last group padded by repeating its
// first pair, which sets the same value twice).
void setByKey(QSqlDatabase& db, const QString& table, const QString& company,
              const QList<QPair<qint64, QVariant>>& pairs) {
    if (pairs.isEmpty())
        return;
    // The statement is prepared once with exactly kGroup VALUES rows, so every execution binds 2 ×
    // kGroup values and then the company, 201 placeholders in all.
    QStringList rows;
    for (int i = 0; i < kGroup; ++i)
        rows << QStringLiteral("(CAST(? AS BIGINT), CAST(? AS VARCHAR))");
    QSqlQuery q =
        db::prepare(db, table,
                    QStringLiteral("UPDATE %1 SET NRLANCEXT = V.column2 FROM (VALUES %2) AS V"
                                   " WHERE %1.CDEMPRESA = ? AND %1.NRLANCCONT = V.column1")
                        .arg(table, rows.join(QStringLiteral(", "))));
    // Example: 250 pairs take three executions, and the third binds pairs 200 to 249 and then pair
    // 200 fifty more times.
    for (qsizetype at = 0; at < pairs.size(); at += kGroup) {
        int b = 0;
        for (int i = 0; i < kGroup; ++i) {
            const auto& p = pairs[at + i < pairs.size() ? at + i : at];
            q.bindValue(b++, p.first);
            q.bindValue(b++, p.second);
        }
        // The company comes last because its placeholder follows the VALUES rows in the statement
        // text.
        q.bindValue(b, company);
        db::exec(q, table);
    }
}

} // namespace

// Both look-ups share this connection and take up to kGroup keys a run, with the company bound on
// each run.
EntryNumbers::EntryNumbers(QSqlDatabase& db, const QString& company)
    : db_(db), company_(company), byNumber_(std::make_unique<db::InList>(db, kByNumber, kGroup)),
      byShown_(std::make_unique<db::InList>(db, kByShown, kGroup)) {}

EntryNumbers::~EntryNumbers() = default;

namespace {

// PostgreSQL keeps the plan a statement had when the table was small (a
// whole read) unless each execution is planned: on for the look-ups alone,
// since planning the bulk inserts each time would double their cost.
class PlannedEachTime {
public:
    // Does nothing on databases other than PostgreSQL, and SET LOCAL lasts only until the current
    // transaction ends.
    explicit PlannedEachTime(QSqlDatabase& db) : db_(db), on_(db::isPostgres(db)) {
        set(QStringLiteral("force_custom_plan"));
    }
    // Throwing from a destructor while another exception unwinds would terminate the program, so a
    // failed reset is dropped.
    ~PlannedEachTime() {
        try {
            set(QStringLiteral("auto"));
        } catch (...) { // the transaction failed already; the error is known
        }
    }
    PlannedEachTime(const PlannedEachTime&) = delete;
    PlannedEachTime& operator=(const PlannedEachTime&) = delete;

private:
    void set(const QString& mode) {
        if (!on_)
            return;
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("SET LOCAL plan_cache_mode = %1").arg(mode)))
            throw db::DatabaseError(q.lastError().text().toStdString());
    }
    QSqlDatabase& db_;
    bool on_;
};

} // namespace

QVariantList EntryNumbers::provisional(const QStringList& numbers, qint64 firstKeyOfBook,
                                       QList<int>& repeated) {
    // Covers both look-ups of every group for the whole method.
    const PlannedEachTime planned(db_);
    QSet<QString> taken;  // shown, or carried by another book's entry
    QSet<QString> ofBook; // carried by this book's entries already stored
    for (qsizetype at = 0; at < numbers.size(); at += kGroup) {
        QVariantList keys;
        for (qsizetype i = at; i < numbers.size() && i < at + kGroup; ++i)
            keys << numbers[i];
        QSqlQuery& a = byNumber_->run({company_}, keys);
        while (a.next()) {
            // Keys at or above firstKeyOfBook are this book's own entries. Example: with
            // firstKeyOfBook 5000, an entry keyed 4990 carrying "15" makes "15" taken, while one
            // keyed 5003 puts it in ofBook.
            const QString n = a.value(0).toString();
            (a.value(1).toLongLong() >= firstKeyOfBook ? ofBook : taken).insert(n);
        }
        // Releases the result before the same connection runs the next look-up.
        a.finish();
        QSqlQuery& b = byShown_->run({company_}, keys);
        while (b.next())
            taken.insert(b.value(0).toString());
        b.finish();
    }
    QVariantList shown;
    QSet<QString> inBatch;
    // Duplicates are judged against earlier positions only, so in ["8","8"] just index 1 goes to
    // repeated.
    for (int i = 0; i < numbers.size(); ++i) {
        const QString& n = numbers[i];
        if (ofBook.contains(n) || inBatch.contains(n))
            repeated << i;
        inBatch.insert(n);
        // The null leaves the number for resolve() to settle, and pending_ tells the caller that
        // resolve() is needed.
        if (taken.contains(n) || ofBook.contains(n)) {
            shown << QVariant(QMetaType(QMetaType::QString));
            pending_ = true;
        } else {
            shown << n;
        }
    }
    return shown;
}

EntryNumbers::Outcome EntryNumbers::resolve() {
    Outcome out;
    // Only the numbers that some book repeats, or whose shown form is not
    // the number itself, need a look.
    QSqlQuery q = db::prepare(
        db_, QStringLiteral("LANCCONT"),
        QStringLiteral("SELECT L.NRLANCCONT, L.NRLANCLIVRO, L.NRLANCEXT FROM LANCCONT L"
                       " WHERE L.CDEMPRESA = ? AND L.NRLANCLIVRO IN (SELECT NRLANCLIVRO"
                       " FROM LANCCONT WHERE CDEMPRESA = ? AND NRLANCLIVRO IS NOT NULL"
                       " GROUP BY NRLANCLIVRO HAVING COUNT(*) > 1"
                       " OR MIN(CASE WHEN NRLANCEXT = NRLANCLIVRO THEN 1 ELSE 0 END) = 0)"
                       " ORDER BY L.NRLANCLIVRO, L.DTLANCCONT, L.NRLANCCONT"));
    q.bindValue(0, company_);
    q.bindValue(1, company_);
    db::exec(q, QStringLiteral("LANCCONT"));
    QList<QPair<qint64, QVariant>> changes;
    // Counts only entries whose "-n" form is new here, not every suffixed entry.
    qint64 suffixed = 0;
    QString group;
    int rank = 0;
    while (q.next()) {
        const QString number = q.value(1).toString();
        // Rows arrive sorted by number, then date, then key, so rank restarts at 1 on each new
        // number. Example: for three "15" entries dated March, January and February, January keeps
        // "15", February gets "15-2" and March "15-3".
        rank = number == group ? rank + 1 : 1;
        group = number;
        const QString wanted =
            rank == 1 ? number : number + QLatin1Char('-') + QString::number(rank);
        const QVariant now = q.value(2);
        // An entry already showing its wanted form is left out, so running resolve() again with
        // nothing new changes nothing.
        if (now.isNull() || now.toString() != wanted) {
            changes.append({q.value(0).toLongLong(), wanted});
            if (rank > 1)
                ++suffixed;
        }
    }
    q.finish();
    // Reset before any write, so pending() is false even when clashes stop the renaming.
    pending_ = false;
    if (changes.isEmpty())
        return out;

    // Free the changed entries' shown numbers first: one may take another's.
    QList<QPair<qint64, QVariant>> cleared;
    cleared.reserve(changes.size());
    for (const auto& c : changes)
        cleared.append({c.first, QVariant(QMetaType(QMetaType::QString))});
    // Nulling every changed entry first means the final write never meets a value that another
    // changed entry still shows, for example when "15-2" and "15-3" trade places.
    setByKey(db_, QStringLiteral("LANCCONT"), company_, cleared);

    QSet<QString> wanted;
    QVariantList keys;
    for (const auto& c : changes) {
        const QString w = c.second.toString();
        // Two changes wanting the same text clash, such as a book number written "15-2" and the
        // second entry of "15".
        if (wanted.contains(w))
            out.clashes << w;
        wanted.insert(w);
        keys << w;
    }
    const PlannedEachTime planned(db_);
    // After the clearing, any entry still showing a wanted form is one that is not being changed,
    // so every hit is a clash.
    for (qsizetype at = 0; at < keys.size(); at += kGroup) {
        QSqlQuery& b = byShown_->run({company_}, keys.mid(at, kGroup));
        while (b.next())
            out.clashes << b.value(0).toString();
        b.finish();
    }
    // The changed entries keep the nulls written above, and no wanted form is set.
    if (!out.clashes.isEmpty()) {
        out.clashes.removeDuplicates();
        return out;
    }
    setByKey(db_, QStringLiteral("LANCCONT"), company_, changes);
    // The postings get the same pairs, matched on the entry key NRLANCCONT.
    setByKey(db_, QStringLiteral("PARTLANC"), company_, changes);
    out.renamed = suffixed;
    return out;
}

} // namespace importer
