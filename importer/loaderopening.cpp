/*
 * Settles a book's opening balances against the company's stored data. balancesAt sums each
 * account's stored balance up to a day: the opening balances, the monthly aggregates before that
 * day's month, and the daily aggregates within it. compareBalances reports the accounts where two
 * such maps disagree. settleOpening runs once per book and takes the initial balances of the first
 * balance period. If earlier books are stored, it compares them with what those books give the day
 * before the start; otherwise it replaces the company's opening balances with them.
 */
#include "db/sqlrun.h"
#include "importer/loaderimpl.h"
#include "importer/moneytext.h"
#include <QSqlQuery>
#include <algorithm>

namespace importer {

// Signed balances of every account of the company at the end of day,
// from the opening balances and the aggregates.
QHash<QString, qint64> Loader::Impl::balancesAt(const QDate& day) {
    // For a day on the 15th of a month, the query sums SALDINIC, SALDMES before the 1st of that
    // month, and SALDDIA from the 1st to the 15th inclusive.
    const QDate month(day.year(), day.month(), 1);
    QSqlQuery q = db::run(
        db, QStringLiteral("saldos"),
        QStringLiteral("SELECT CDCONTCTBL, CAST(SUM(V) AS BIGINT) FROM ("
                       " SELECT CDCONTCTBL, VRSALDINIC AS V FROM SALDINIC WHERE CDEMPRESA = ?"
                       " UNION ALL SELECT CDCONTCTBL, VRDEBITO - VRCREDITO FROM SALDMES"
                       " WHERE CDEMPRESA = ? AND DTSALDO < ?"
                       " UNION ALL SELECT CDCONTCTBL, VRDEBITO - VRCREDITO FROM SALDDIA"
                       " WHERE CDEMPRESA = ? AND DTSALDO >= ? AND DTSALDO <= ?) B"
                       " GROUP BY CDCONTCTBL"),
        {options.company, options.company, month, options.company, month, day});
    QHash<QString, qint64> out;
    // Accounts summing to zero are left out, so an absent key means a zero balance;
    // compareBalances reads absent keys as 0 for this reason.
    while (q.next())
        if (const qint64 v = q.value(1).toLongLong())
            out.insert(q.value(0).toString(), v);
    return out;
}

// Lists the accounts whose balances differ, under a heading.
void Loader::Impl::compareBalances(const QHash<QString, qint64>& ours,
                                   const QHash<QString, qint64>& stored, const Place& place,
                                   const QString& heading) {
    QStringList codes;
    // Both sides are checked: accounts in ours that differ from stored, then nonzero stored
    // accounts missing from ours. The second loop skips codes present in ours, so no code is
    // listed twice.
    for (auto it = ours.cbegin(); it != ours.cend(); ++it)
        if (it.value() != stored.value(it.key(), 0))
            codes << it.key();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.value() != 0 && !ours.contains(it.key()))
            codes << it.key();
    if (codes.isEmpty())
        return;
    // The codes are sorted so the listing is stable. Only kShown are listed: with 23 differing
    // codes, 20 lines follow the heading and then "… e mais 3".
    std::sort(codes.begin(), codes.end());
    error(place, heading);
    for (int i = 0; i < codes.size() && i < kShown; ++i)
        error(place, QStringLiteral("  conta %1: %2 no livro, %3 nos livros já importados.")
                         .arg(codes[i], balanceText(ours.value(codes[i], 0)),
                              balanceText(stored.value(codes[i], 0))));
    if (codes.size() > kShown)
        error(place, QStringLiteral("  … e mais %1 conta(s).").arg(codes.size() - kShown));
}

// Once the balances are read (at the first entry, closing or the end):
// the book's initial balances either continue the stored books or
// become the company's opening balances.
void Loader::Impl::settleOpening() {
    // balancesSet is set before the writing and skip checks, so a skipped book or a book read
    // without writing is never settled later either.
    if (!book || book->balancesSet)
        return;
    book->balancesSet = true;
    if (!writing() || book->skip || !checks)
        return;
    // The opening is what the first period's I155 start from; differences
    // are placed at the one of the lowest code.
    QHash<QString, qint64> initial;
    const QHash<QString, qint64> first = checks->initialBalances();
    Place place{book->report.file, 0, 0};
    QString lowest;
    // Only the balances of the first balance period are taken, and the loop stops at the first
    // balance with another start. Balances of that period must therefore lead monthBalances(). The
    // place kept is that of the lowest account code, or of the first account while place.line is
    // still 0.
    for (const BookChecks::MonthBalance& b : checks->monthBalances()) {
        if (b.start != checks->balancePeriods().first().start)
            break;
        initial.insert(b.account, first.value(b.account));
        if (place.line == 0 || b.account < lowest) {
            lowest = b.account;
            place = b.place;
        }
    }
    const QDate start = book->report.start;
    // Nothing is written here. Only nonzero initial balances are compared, matching balancesAt's
    // omission of zero accounts, against the stored balances on the day before the start.
    if (book->hasBefore) {
        QHash<QString, qint64> nonZero;
        for (auto it = initial.cbegin(); it != initial.cend(); ++it)
            if (it.value() != 0)
                nonZero.insert(it.key(), it.value());
        compareBalances(nonZero, balancesAt(start.addDays(-1)), place,
                        QStringLiteral("Os saldos iniciais do livro em %1 diferem dos saldos "
                                       "que os livros já importados dão nessa data (falta "
                                       "importar um livro anterior, ou um deles difere):")
                            .arg(dayText(start)));
        return;
    }
    // Without earlier books, every SALDINIC row of the company goes. Each account of the first
    // period is then written, zeros included, dated the day before the book starts.
    db::run(db, QStringLiteral("SALDINIC"),
            QStringLiteral("DELETE FROM SALDINIC WHERE CDEMPRESA = ?"), {options.company});
    const auto rows =
        db::makeRowWriter(db, QStringLiteral("SALDINIC"),
                          {QStringLiteral("CDEMPRESA"), QStringLiteral("CDCONTCTBL"),
                           QStringLiteral("DTSALDINIC"), QStringLiteral("VRSALDINIC")},
                          kRowsPerStatement);
    for (auto it = initial.cbegin(); it != initial.cend(); ++it)
        rows->add({options.company, it.key(), start.addDays(-1), it.value()});
    rows->flush();
}

} // namespace importer
