#pragma once
// The loader's state and steps, shared by its files: loader.cpp (the
// records, the book's opening and end, finish), loaderchart.cpp (the chart
// merge and the pictures), loaderopening.cpp (opening balances and their
// continuity with the stored books), loaderentries.cpp (entry batches).
#include "db/sqlbatch.h"
#include "importer/bookchecks.h"
#include "importer/entrynumbers.h"
#include "importer/loader.h"
#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>

namespace suite {
class RemoteServer;
}

namespace importer {
namespace loading {

// Rows a multi-row INSERT carries: large enough that statements cost little
// next to the rows, small enough for either product's limit of bound values.
constexpr int kRowsPerStatement = 400;
// Postings held before they go to the database.
constexpr int kPostingsPerBatch = 2000;
// PostgreSQL checks the foreign keys among the postings' tables at every
// row, which costs more than the row itself; dropped and put back after the
// load, they are checked at once over the whole table. That pays from this
// many postings, and once the book adds a tenth of what is stored.
constexpr qint64 kKeysSuspendedFrom = 50000;
constexpr qint64 kKeysSuspendedShare = 10;
// Accounts listed per balance check; more are counted in one line.
constexpr int kShown = 20;

inline QString digitsOf(const QString& s) {
    QString out;
    for (const QChar c : s)
        if (c.isDigit())
            out += c;
    return out;
}

inline QVariant nullText() {
    return QVariant(QMetaType(QMetaType::QString));
}

inline QVariant textOrNull(const QString& s) {
    return s.isEmpty() ? nullText() : QVariant(s);
}

inline QString dayText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// COD_NAT as the chart keeps it.
inline std::optional<QString> natureOf(const QString& codNat) {
    static const QHash<QString, QString> map = {
        {QStringLiteral("01"), QStringLiteral("1")}, {QStringLiteral("02"), QStringLiteral("2")},
        {QStringLiteral("03"), QStringLiteral("3")}, {QStringLiteral("04"), QStringLiteral("4")},
        {QStringLiteral("05"), QStringLiteral("5")}, {QStringLiteral("09"), QStringLiteral("9")}};
    const auto it = map.constFind(codNat.trimmed());
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

struct ChartRow {
    QString nature, type, superior, name;
    int level = 0;
    QDate changed;
};

struct CentreRow {
    QString name;
    QDate changed;
};

struct PendingEntry {
    qint64 key = 0;
    QString number;
    QDate date;
    bool closing = false;
    QVariant shown; // set when sent
    bool dropped = false;
};

struct PendingPosting {
    int entry = 0; // index in the pending entries; -1: the last entry sent
    int seq = 0;
    QString account, centre, document, history;
    qint64 value = 0;
    QChar side;
};

struct Book {
    LoadedBook report;
    bool skip = false;      // not a complete journal: nothing written
    bool latest = false;    // no stored entry after its end: its company data win
    bool hasBefore = false; // stored books before its start
    bool hasAfter = false;  // stored entries after its end
    bool balancesSet = false;
    bool statistics = false; // brought up to date after its first rows
    qint64 firstKey = 0;
    QHash<QString, qint64> oldAtEnd; // stored balances at its end, before it
    QHash<QString, QString> histories;
    // Its I150, I155 and I355 as its checks kept them, for the reconciliation.
    QList<BookChecks::Period> periods;
    QList<BookChecks::MonthBalance> balances;
    QList<BookChecks::ResultValue> results;
    QList<QPair<Account, Place>> accounts; // the chart's lines until they are merged
};

} // namespace loading

// This header is the loader's own: its files use the helpers unqualified.
using namespace loading;

struct Loader::Impl {
    QSqlDatabase db;
    suite::RemoteServer* methods = nullptr;
    Options options;
    bool open = false; // the transaction
    QString failure;   // a database error
    bool refusedElsewhere = false;
    int errors = 0;
    QList<Finding> findings;
    QStringList notes;

    QHash<QString, loading::ChartRow> chart;
    QHash<QString, loading::CentreRow> centres;
    bool chartChanged = false;
    QString companyCnpj; // digits; empty when the company is not stored yet
    bool companyStored = false;
    QString companyRazao, companyShort;

    std::optional<loading::Book> book;
    const BookChecks* checks = nullptr; // of the book being read
    QList<loading::Book> done;
    qint64 nextKey = 1;

    std::unique_ptr<db::RowWriter> entries, postings, shares;
    qint64 postingsSent = 0;
    qint64 suspendKeysAt = 0;
    bool keysSuspended = false;
    QStringList keysToRestore;
    std::unique_ptr<EntryNumbers> numbers;
    QList<loading::PendingEntry> pendingEntries;
    QList<loading::PendingPosting> pendingPostings;
    loading::PendingEntry lastSent;
    int entryPostings = 0; // postings of the current entry so far

    bool writing() const;

    void error(const Place& place, const QString& text);

    // A record the checks refuse (BookChecks, ahead of the loader, say why):
    // nothing more is written, so that the database never sees it.
    bool leftToChecks = false;
    void leaveToChecks() { leftToChecks = true; }

    // Signed balances of every account of the company at the end of day,
    // from the opening balances and the aggregates.
    QHash<QString, qint64> balancesAt(const QDate& day);

    // Lists the accounts whose balances differ, under a heading.
    void compareBalances(const QHash<QString, qint64>& ours, const QHash<QString, qint64>& stored,
                         const Place& place, const QString& heading);

    // ---- start ----

    // A forward-only result must be read to its end before the connection
    // runs another statement (PostgreSQL hands rows over one at a time).
    void loadChart();

    void loadCompany();

    // ---- the book's opening ----

    void openBook(const Opening& o, const Place& place);

    void writeCompany(const Opening& o);

    // Every entry of the company dated in the period goes: its cost-centre
    // shares, its postings, itself. The aggregates follow at the book's end.
    void replacePeriod(const QDate& start, const QDate& end);

    // ---- the chart ----

    // The book's I050 lines are merged once they are all read: superiors go
    // in before the accounts under them, whatever order the file has.
    void mergeChart();

    // The pictures follow the chart when its codes allow; otherwise they
    // stay and the report says so.
    void updatePictures();

    // ---- balances ----

    // Once the balances are read (at the first entry, closing or the end):
    // the book's initial balances either continue the stored books or
    // become the company's opening balances.
    void settleOpening();

    // ---- entries ----

    void ensureWriters();

    void suspendKeysOnceLarge();

    // Sends the pending entries, then their postings, then the postings'
    // cost centres, so that each row finds what it refers to.
    void sendBatch();

    // ---- the book's end ----

    void closeBook();

    template <typename F> void guarded(F&& f) {
        if (!failure.isEmpty())
            throw db::DatabaseError(failure.toStdString());
        try {
            f();
        } catch (const db::DatabaseError& e) {
            failure = QString::fromUtf8(e.what());
            throw;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            throw db::DatabaseError(e.what());
        }
    }

    // Leaves the chart's lines when a record of another kind comes.
    void pastChart();
};

} // namespace importer
