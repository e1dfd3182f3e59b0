/*
 * Each I350 records a closing date, and each following I355 records a result account's balance
 * before that closing. resultOwners ties the I355 to the latest I350. An I355 read before any I350
 * is counted as a use but not kept. endResults rebuilds each expected balance from the first
 * I155's initial balance in tracks and the per-day posting sums in days, which addDay fills with
 * closing entries kept apart. It then compares every I355 with that figure and reports balances
 * that are missing.
 */
#include "importer/bookchecksstate.h"

namespace importer {

void BookChecks::State::check(const ResultDate& r, const Place& p) {
    // An I350 ends any open entry, so that entry's balance check runs first.
    closeEntry();
    // The date is kept even when it falls outside the book's period, so its I355s still have an
    // owner.
    resultDates.append({r.date, p});
    if (!inBook(r.date))
        error(Check::Period, at(p, 2),
              QStringLiteral("Data de apuração do resultado %1 (I350) fora do período do livro.")
                  .arg(dateText(r.date)));
}

void BookChecks::State::check(const ResultBalance& r, const Place& p) {
    used(r.account, r.costCentre, p, 2);
    if (!resultDates.isEmpty()) {
        // The owner is the index of the latest I350.
        resultValues.append({resultDates.constLast().first, r.account, r.costCentre, r.value, p});
        resultOwners.append(resultDates.size() - 1);
    }
}

// Each I355 against the balance before closing at its I350 date: the balance
// at the book's start (the first I155's initial: a book that starts mid-year
// brings the result so far), then every posting before that day, closing
// entries included (an earlier closing in the same book zeroed the accounts),
// then the day's postings except its closing entries.
void BookChecks::State::endResults() {
    // Without an I350 no I355 was kept, so there is nothing to compare.
    if (resultDates.isEmpty())
        return;
    // The cost centres each result account has a balance or postings in.
    QHash<int, QList<int>> keysOf;
    // A pairKey holds the account in the high 32 bits and the cost centre in the low 32. Only
    // result accounts are noted, each cost centre once.
    auto note = [&](quint64 k) {
        const int a = static_cast<int>(k >> 32);
        if (accounts[a].result() && !keysOf[a].contains(static_cast<int>(k & 0xFFFFFFFF)))
            keysOf[a].append(static_cast<int>(k & 0xFFFFFFFF));
    };
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it)
        note(it.key());
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        note(it.key());

    // For example, take startInitial 500, an earlier day with normal 100 and closing −600, and the
    // closing day with normal 50 and closing −50. At the closing day this gives 500 + 100 − 600 +
    // 50 = 50. A pair with no I155 starts from the default 0.
    auto balanceAt = [&](int a, int c, int day) {
        const quint64 k = pairKey(a, c);
        qint64 v = tracks.value(k).startInitial;
        auto d = days.constFind(k);
        if (d == days.cend())
            return v;
        for (const Day& sum : *d) {
            // addDay keeps each list sorted by day, so the first later day ends the sum.
            if (sum.day > day)
                break;
            v += sum.normal + (sum.day < day ? sum.closing : 0);
        }
        return v;
    };

    for (qsizetype r = 0; r < resultDates.size(); ++r) {
        const QDate date = resultDates[r].first;
        const Place& datePlace = resultDates[r].second;
        // Julian day numbers are the same scale that Day::day uses.
        const int day = static_cast<int>(date.toJulianDay());
        // The I355 of this I350, per account: cost centre -> index.
        QHash<int, QHash<int, qsizetype>> listed;
        for (qsizetype i = 0; i < resultValues.size(); ++i) {
            const ResultValue& v = resultValues[i];
            if (resultOwners[i] != r)
                continue;
            // used() numbered the account when the I355 arrived, so the lookup finds it.
            const int a = accountIds.value(v.account);
            const int c = v.costCentre.isEmpty() ? 0 : costCentreIds.value(v.costCentre);
            // Accounts missing from the chart are left to endUses.
            if (!accounts[a].inChart)
                continue; // reported with the unknown accounts
            if (!accounts[a].result()) {
                error(Check::Results, at(resultValues[i].place, 2),
                      QStringLiteral("A conta %1 do saldo antes do encerramento (I355) não é "
                                     "conta de resultado (natureza 04).")
                          .arg(v.account));
                continue;
            }
            // Accounts are keyed by cost centre, pointing to the I355's index. For a repeat, the
            // first I355 stays.
            QHash<int, qsizetype>& byCc = listed[a];
            if (byCc.contains(c)) {
                error(Check::Repeated, at(resultValues[i].place, 2),
                      QStringLiteral("Saldo antes do encerramento da %1 em %2 repetido (I355).")
                          .arg(keyText(a, c), dateText(date)));
                continue;
            }
            byCc.insert(c, i);
        }

        // The accounts checked are those with balances or postings, plus those that appear only in
        // I355s. They are sorted so that reports come out in a stable order.
        QList<int> resultAccounts = keysOf.keys();
        for (auto it = listed.cbegin(); it != listed.cend(); ++it)
            if (!keysOf.contains(it.key()))
                resultAccounts.append(it.key());
        std::sort(resultAccounts.begin(), resultAccounts.end());
        for (int a : resultAccounts) {
            const QHash<int, qsizetype> byCc = listed.value(a);
            const QList<int> kept = keysOf.value(a);
            // This case is a single I355 without a cost centre for an account whose book figures
            // carry cost centres. For example, cost centre 1 giving 30 and cost centre 2 giving 70
            // are compared as 100.
            const bool byAccount =
                byCc.size() == 1 && byCc.contains(0) &&
                std::any_of(kept.cbegin(), kept.cend(), [](int c) { return c != 0; });
            if (byAccount) {
                // The I355 gives the account whole though its postings carry
                // cost centres: compare the account's sum.
                qint64 expected = 0;
                for (int c : kept)
                    expected += balanceAt(a, c, day);
                const qsizetype i = byCc.value(0);
                if (resultValues[i].value != expected)
                    error(Check::Results, at(resultValues[i].place, 4),
                          QStringLiteral("Saldo antes do encerramento da %1 em %2: o I355 "
                                         "informa %3, mas os saldos e partidas do livro dão %4.")
                              .arg(keyText(a, 0), dateText(date),
                                   balanceText(resultValues[i].value), balanceText(expected)));
                continue;
            }
            // Otherwise the comparison runs per cost centre, over every cost centre found in the
            // book or listed in an I355.
            QList<int> ccs = kept;
            for (auto it = byCc.cbegin(); it != byCc.cend(); ++it)
                if (!ccs.contains(it.key()))
                    ccs.append(it.key());
            std::sort(ccs.begin(), ccs.end());
            for (int c : ccs) {
                const qint64 expected = balanceAt(a, c, day);
                auto i = byCc.constFind(c);
                if (i == byCc.cend()) {
                    // A missing I355 matters only when the book gives a non-zero balance, and it
                    // is reported at the I350.
                    if (expected != 0)
                        error(Check::Results, datePlace,
                              QStringLiteral("Falta o saldo antes do encerramento (I355) da %1 "
                                             "em %2: os saldos e partidas do livro dão %3.")
                                  .arg(keyText(a, c), dateText(date), balanceText(expected)));
                } else if (resultValues[*i].value != expected) {
                    error(Check::Results, at(resultValues[*i].place, 4),
                          QStringLiteral("Saldo antes do encerramento da %1 em %2: o I355 "
                                         "informa %3, mas os saldos e partidas do livro dão %4.")
                              .arg(keyText(a, c), dateText(date),
                                   balanceText(resultValues[*i].value), balanceText(expected)));
                }
            }
        }
    }
}

} // namespace importer
