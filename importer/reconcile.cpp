/*
 * Compares a loaded book's balances with what the application server's remote methods report for
 * the company, listing each difference as a finding. periodsOf sums the book's month balances per
 * period and account, and resultsOf groups result values by date. reconcile fetches every month's
 * final balance in one call, then debits and credits per account and period, then, per result
 * date, the balances before closing, taking the year's earlier stored closings out of the book's
 * values. Checker turns a failed call into db::DatabaseError and keeps the first kShown
 * differences, counting the rest in one line.
 */
#include "importer/reconcile.h"
#include "db/sqlbatch.h"
#include "db/sqlrun.h"
#include "importer/moneytext.h"
#include "interfaces/remotemethods.h"
#include "suite/core/remote.h"
#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <cmath>

namespace importer {
namespace {

using suite::RemoteArg;

// Differences listed per book; more are counted in one line.
constexpr int kShown = 20;

// Rounding to the nearest cent absorbs the double's binary error: 12.34 times 100 may come out as
// 1233.999… and still gives 1234.
qint64 cents(double v) {
    return std::llround(v * 100.0);
}

// The module's amount text ("1234,56") as cents.
qint64 centsOfText(const QString& text) {
    // The fraction is padded or cut to two digits. "1234,5" gives 123450, "1234,567" gives 123456
    // (the third digit is cut, not rounded), and "1234" gives 123400.
    QString digits = text.trimmed();
    const qsizetype comma = digits.indexOf(QLatin1Char(','));
    QString whole = comma < 0 ? digits : digits.left(comma);
    QString fraction = comma < 0 ? QString() : digits.mid(comma + 1);
    fraction = (fraction + QStringLiteral("00")).left(2);
    return whole.toLongLong() * 100 + fraction.toLongLong();
}

qint64 signedBy(qint64 magnitude, const QString& side) {
    // Any side other than a trimmed "D" counts as credit and makes the value negative.
    return side.trimmed() == QLatin1String("D") ? magnitude : -magnitude;
}

QString monthText(const QDate& d) {
    return d.toString(QStringLiteral("MM/yyyy"));
}

// What the book says of one account in one balance period (its I155 lines
// summed over cost centres), and where its first line was.
struct ExpectedBalance {
    // These are sums, since one account may have several I155 lines in a period, one per cost
    // centre.
    qint64 initial = 0, debits = 0, credits = 0, final = 0;
    Place place;
};

struct ExpectedPeriod { // I150
    QDate start, end;
    QMap<QString, ExpectedBalance> accounts;
};

struct ExpectedResult { // I350 and its I355 summed over cost centres
    QDate date;
    QMap<QString, qint64> accounts;
    QMap<QString, Place> places;
};

// at only moves forward, so the balances must follow the periods' order. The first balance whose
// period isn't found at or after at ends the loop, and it and all later balances are ignored. With
// periods Jan, Feb and balances Jan, Feb, Jan, the last Jan is ignored.
QList<ExpectedPeriod> periodsOf(const QList<BookChecks::Period>& periods,
                                const QList<BookChecks::MonthBalance>& balances) {
    QList<ExpectedPeriod> out;
    out.reserve(periods.size());
    for (const BookChecks::Period& p : periods)
        out.append({p.start, p.end, {}});
    qsizetype at = 0;
    for (const BookChecks::MonthBalance& b : balances) {
        while (at < out.size() && (out[at].start != b.start || out[at].end != b.end))
            ++at;
        if (at == out.size())
            break;
        ExpectedBalance& e = out[at].accounts[b.account];
        // A line of 0 marks an account not yet given a place, so the first line's place is kept.
        if (e.place.line == 0)
            e.place = b.place;
        e.initial += b.initial;
        e.debits += b.debits;
        e.credits += b.credits;
        e.final += b.final;
    }
    return out;
}

QList<ExpectedResult> resultsOf(const QList<BookChecks::ResultValue>& values) {
    QList<ExpectedResult> out;
    for (const BookChecks::ResultValue& v : values) {
        // Only consecutive values with the same date join one result; a date that comes back after
        // another starts a new result.
        if (out.isEmpty() || out.last().date != v.date)
            out.append({v.date, {}, {}});
        ExpectedResult& e = out.last();
        e.accounts[v.account] += v.value;
        if (!e.places.contains(v.account))
            e.places.insert(v.account, v.place);
    }
    return out;
}

class Checker {
public:
    Checker(QSqlDatabase& db, suite::RemoteServer& methods, const QString& company)
        : server_(methods), db_(db), company_(company) {}

    suite::DataPacket call(const QString& method, QList<RemoteArg> args) {
        const suite::RemoteResult r = server_.call(method, args);
        // A remote failure becomes a DatabaseError carrying the method's name and message, so
        // callers treat it like a database failure.
        if (!r.ok())
            throw db::DatabaseError(QStringLiteral("%1: %2").arg(method, r.message).toStdString());
        return r.packet;
    }

    void differ(const Place& place, const QString& text) {
        // Every difference is counted but only the first kShown are kept. With 25 differences, 20
        // are listed and finishList adds "… e mais 5".
        ++differences_;
        if (differences_ <= kShown)
            out.differences.append({Finding::Severity::Error, place, text});
    }

    void finishList(const QString& file) {
        if (differences_ > kShown)
            out.differences.append(
                {Finding::Severity::Error,
                 {file, 0, 0},
                 QStringLiteral("… e mais %1 diferença(s) na conferência com o banco.")
                     .arg(differences_ - kShown)});
    }

    // The year's closing entries before day, per account (signed), as stored.
    QHash<QString, qint64> closingsBefore(const QDate& day) {
        // The range runs from 1 January of day's year up to, but not including, day itself, and
        // only rows marked IDENCERR 'S' are summed.
        QHash<QString, qint64> sums;
        QSqlQuery q = db::prepare(
            db_, QStringLiteral("SALDDIA"),
            QStringLiteral("SELECT CDCONTCTBL, CAST(SUM(VRDEBITO - VRCREDITO) AS BIGINT)"
                           " FROM SALDDIA WHERE CDEMPRESA = ? AND IDENCERR = 'S'"
                           " AND DTSALDO >= ? AND DTSALDO < ? GROUP BY CDCONTCTBL"));
        q.bindValue(0, company_);
        q.bindValue(1, QDate(day.year(), 1, 1));
        q.bindValue(2, day);
        db::exec(q, QStringLiteral("SALDDIA"));
        while (q.next())
            sums[q.value(0).toString()] += q.value(1).toLongLong();
        return sums;
    }

    // out is public so reconcile can add its compared counts directly.
    Reconciliation out;

private:
    suite::RemoteServer& server_;
    QSqlDatabase& db_;
    QString company_;
    int differences_ = 0;
};

} // namespace

Reconciliation reconcile(QSqlDatabase& db, suite::RemoteServer& methods, const QString& company,
                         const QDate& start, const QDate& end,
                         const QList<BookChecks::Period>& balancePeriods,
                         const QList<BookChecks::MonthBalance>& balances,
                         const QList<BookChecks::ResultValue>& resultValues) {
    const QList<ExpectedPeriod> periods = periodsOf(balancePeriods, balances);
    const QList<ExpectedResult> results = resultsOf(resultValues);
    Checker c(db, methods, company);
    QString file;

    // With no balance periods, getsaldmens is not called at all.
    if (!periods.isEmpty()) {
        // Every month's final balances in one call; key "MM/yyyy|account".
        const suite::DataPacket months =
            c.call(QStringLiteral("getsaldmens"),
                   {RemoteArg::text(company), RemoteArg::date(start), RemoteArg::date(end)});
        const int cMonth = months.indexOf(QStringLiteral("MESANOSALDEMPR"));
        const int cAccount = months.indexOf(QStringLiteral("CDCONTCTBL"));
        const int cValue = months.indexOf(QStringLiteral("VRSALDEMPR"));
        const int cSide = months.indexOf(QStringLiteral("TIPOSALD"));
        QHash<QString, qint64> stored;
        // Stored values are keyed "MM/yyyy|account" and signed with D positive, the same sign
        // convention as the book's finals.
        for (const QVariantList& row : months.rows)
            stored.insert(row[cMonth].toString() + QLatin1Char('|') + row[cAccount].toString(),
                          signedBy(cents(row[cValue].toDouble()), row[cSide].toString()));

        for (const ExpectedPeriod& p : periods) {
            const QString month = monthText(p.end);
            for (auto it = p.accounts.cbegin(); it != p.accounts.cend(); ++it) {
                const ExpectedBalance& e = it.value();
                file = e.place.file;
                const QString key = month + QLatin1Char('|') + it.key();
                const qint64 have = stored.value(key, 0);
                // Each matched key is removed, so what remains after the loop is what the server
                // has and the book doesn't. A key the server lacks compares as zero.
                stored.remove(key);
                ++c.out.balances;
                if (have != e.final)
                    c.differ(e.place,
                             QStringLiteral("Conferência com o banco: conta %1, %2: "
                                            "saldo final %3 no banco, %4 no livro.")
                                 .arg(it.key(), month, balanceText(have), balanceText(e.final)));
                // Two calls are made per account and period: one switches on the argument at
                // kDebitsFlag, the other at kCreditsFlag, with the remaining arguments empty. The
                // first row's VALOR, or 0 when no row comes back, is compared with the book's sum.
                for (const bool debits : {true, false}) {
                    QList<RemoteArg> args{RemoteArg::text(company),   RemoteArg::date(p.start),
                                          RemoteArg::date(p.end),     RemoteArg::text(QString()),
                                          RemoteArg::text(QString()), RemoteArg::text(it.key())};
                    args[debits ? remote::kDebitsFlag : remote::kCreditsFlag] =
                        RemoteArg::text(QString::fromLatin1(remote::kFlagOn));
                    const suite::DataPacket t = c.call(QStringLiteral("getcreddeb"), args);
                    const qint64 total =
                        t.rows.isEmpty()
                            ? 0
                            : cents(t.rows.at(0)[t.indexOf(QStringLiteral("VALOR"))].toDouble());
                    const qint64 want = debits ? e.debits : e.credits;
                    ++c.out.balances;
                    if (total != want)
                        c.differ(e.place,
                                 QStringLiteral("Conferência com o banco: conta %1, %2: %3 "
                                                "%4 no banco, %5 no livro.")
                                     .arg(it.key(), month,
                                          debits ? QStringLiteral("débitos")
                                                 : QStringLiteral("créditos"),
                                          moneyText(total), moneyText(want)));
                }
            }
        }
        // What the book leaves out has no balance in its months.
        QSet<QString> bookMonths;
        for (const ExpectedPeriod& p : periods)
            bookMonths.insert(monthText(p.end));
        // A leftover counts only if it is nonzero and its month ends one of the book's periods. It
        // is reported at file, the last file seen above, which is empty when no account was
        // compared.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const QString month = it.key().section(QLatin1Char('|'), 0, 0);
            if (it.value() == 0 || !bookMonths.contains(month))
                continue;
            c.differ(
                {file, 0, 0},
                QStringLiteral("Conferência com o banco: conta %1, %2: saldo final %3 no "
                               "banco; o livro não tem saldo dela.")
                    .arg(it.key().section(QLatin1Char('|'), 1), month, balanceText(it.value())));
        }
    }

    for (const ExpectedResult& r : results) {
        if (r.accounts.isEmpty())
            continue;
        // The book's value minus the year's earlier stored closings is what the server should
        // report; the message adds the closings back to both sides. Example: book 1000, earlier
        // closings −300, so want is 1300; a server value of 1300 matches and would show as 1000.
        const QHash<QString, qint64> closings = c.closingsBefore(r.date);
        QStringList codes;
        for (auto it = r.accounts.cbegin(); it != r.accounts.cend(); ++it)
            codes << it.key();
        // All the result's accounts go in one call per date, joined by ';'.
        const suite::DataPacket p =
            c.call(QStringLiteral("GetSaldAntEnc"),
                   {RemoteArg::text(company), RemoteArg::text(codes.join(QLatin1Char(';'))),
                    RemoteArg::text(QString()), RemoteArg::date(r.date)});
        const int cAccount = p.indexOf(QStringLiteral("CDCONTCTBL"));
        const int cValue = p.indexOf(QStringLiteral("VRSALDEMPR"));
        const int cSide = p.indexOf(QStringLiteral("IDSALDOFIN"));
        QHash<QString, qint64> stored;
        for (const QVariantList& row : p.rows)
            stored.insert(row[cAccount].toString(),
                          signedBy(centsOfText(row[cValue].toString()), row[cSide].toString()));
        for (auto it = r.accounts.cbegin(); it != r.accounts.cend(); ++it) {
            const Place place = r.places.value(it.key());
            file = place.file;
            const qint64 want = it.value() - closings.value(it.key(), 0);
            const qint64 have = stored.value(it.key(), 0);
            ++c.out.results;
            if (have != want)
                c.differ(place, QStringLiteral("Conferência com o banco: conta %1, saldo antes do "
                                               "encerramento em %2: %3 no banco, %4 no livro.")
                                    .arg(it.key(), r.date.toString(QStringLiteral("dd/MM/yyyy")),
                                         balanceText(have + closings.value(it.key(), 0)),
                                         balanceText(it.value())));
        }
    }
    // The count line, if any, goes under the file of the last place compared.
    c.finishList(file);
    return c.out;
}

} // namespace importer
