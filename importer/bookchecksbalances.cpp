/*
 * Checks the monthly balances. Each I150 opens a balance period and sets periodMonth. Each I155
 * after it is checked for its own arithmetic, for repeats in that month and for continuity with
 * the previous I155 of the same account and cost centre. It is then stored in sums under its
 * account, cost centre and month. Once the whole book is read, endBalances compares every stored
 * I155 with the postings' debit and credit totals kept in the same sums entry. Because periodMonth
 * starts at -1, an I155 read before any I150 is counted as a use but never summed or tracked.
 */
#include "importer/bookchecksstate.h"

namespace importer {

void BookChecks::State::check(const BalancePeriod& b, const Place& p) {
    // A new balance period ends any open entry, so that entry's debit and credit balance check
    // runs now.
    closeEntry();
    ++counts.months;
    periodStart = b.start;
    periodEnd = b.end;
    // Months are counted from year 0. For example, 15/03/2024 gives 2024*12 + 2 = 24290, and
    // monthText turns that back into "03/2024".
    periodMonth = monthOf(b.start);
    // The period is kept even when the checks below reject it.
    balancePeriods.append({b.start, b.end});
    // A period from 01/01 to 31/01 shares one month and passes. Only the first failing condition
    // is reported.
    if (monthOf(b.end) != periodMonth || b.end < b.start)
        error(Check::Period, at(p, 3),
              QStringLiteral("O período de saldos de %1 a %2 (I150) não é um mês só.")
                  .arg(dateText(b.start), dateText(b.end)));
    else if (!inBook(b.start) || !inBook(b.end))
        error(Check::Period, at(p, 2),
              QStringLiteral("O período de saldos de %1 a %2 (I150) sai do período do livro.")
                  .arg(dateText(b.start), dateText(b.end)));
}

void BookChecks::State::check(const Balance& b, const Place& p) {
    // used numbers any new code and records the account at field 2 and a non-empty cost centre at
    // field 3.
    const auto [a, c] = used(b.account, b.costCentre, p, 2);
    // An I155 that is all zeros does not keep the account out of endIdle's warning.
    if (b.initial != 0 || b.debits != 0 || b.credits != 0 || b.final != 0)
        accounts[a].moved = true;
    // For example, initial 100 + debits 30 − credits 50 gives 80, so an informed final of 90 is
    // reported.
    if (b.initial + b.debits - b.credits != b.final)
        error(Check::MonthFinal, at(p, 8),
              QStringLiteral("Saldo da %1 em %2 não confere: inicial %3 + débitos %4 − créditos "
                             "%5 dá %6, mas o saldo final informado é %7.")
                  .arg(keyText(a, c), monthText(periodMonth), balanceText(b.initial),
                       moneyText(b.debits), moneyText(b.credits),
                       balanceText(b.initial + b.debits - b.credits), balanceText(b.final)));
    if (periodMonth >= 0) {
        Sums& month = sums[monthKey(a, c, periodMonth)];
        // A second I155 for the same account, cost centre and month is reported, and the first
        // one's figures are kept for endBalances.
        if (month.hasBalance) {
            error(Check::Repeated, at(p, 2),
                  QStringLiteral("Saldo da %1 em %2 repetido; o primeiro está na linha %3.")
                      .arg(keyText(a, c), monthText(periodMonth))
                      .arg(month.balancePlace.line));
        } else {
            month.hasBalance = true;
            month.balanceDebits = b.debits;
            month.balanceCredits = b.credits;
            month.balancePlace = p;
            // A track holds the last final balance per account and cost centre, for continuity
            // checks and for endResults.
            auto t = tracks.find(pairKey(a, c));
            if (t == tracks.end()) {
                // The first I155 of a pair supplies startInitial, which endResults takes as the
                // balance at the book's start.
                tracks.insert(pairKey(a, c), {periodMonth, b.initial, b.final});
            } else if (periodMonth > t->lastMonth) {
                // Months without an I155 between carry the balance unchanged.
                if (b.initial != t->lastFinal)
                    error(Check::Continuity, at(p, 4),
                          QStringLiteral("Saldo inicial da %1 em %2 (%3) difere do saldo final "
                                         "de %4 (%5).")
                              .arg(keyText(a, c), monthText(periodMonth), balanceText(b.initial),
                                   monthText(t->lastMonth), balanceText(t->lastFinal)));
                // Only a later month moves the track forward. An I155 for an earlier month than
                // the last one seen is neither compared nor recorded here.
                t->lastMonth = periodMonth;
                t->lastFinal = b.final;
            }
            // Every accepted I155 is kept together with its period.
            monthBalances.append({periodStart, periodEnd, b.account, b.costCentre, b.initial,
                                  b.debits, b.credits, b.final, p});
        }
    }
}

// Each I155 against the postings of its account, cost centre and month.
void BookChecks::State::endBalances() {
    // The line that a finding is reported at, and the sums key that the finding belongs to.
    struct Fault {
        qint64 line;
        quint64 key;
    };
    std::vector<Fault> faults;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const Sums& s = *it;
        // With an I155, both totals must match its own. Without one, any posted amount is a fault.
        if (s.hasBalance ? (s.debits != s.balanceDebits || s.credits != s.balanceCredits)
                         : (s.debits != 0 || s.credits != 0))
            faults.push_back({s.hasBalance ? s.balancePlace.line : s.firstPostingLine, it.key()});
    }
    // Faults are sorted by line so that findings follow the file rather than hash order.
    std::sort(faults.begin(), faults.end(),
              [](const Fault& x, const Fault& y) { return x.line < y.line; });
    for (const Fault& f : faults) {
        const Sums& s = sums[f.key];
        // This reverses monthKey: the account is above bit 40, the cost centre takes 20 bits and
        // the month takes the low 20 bits.
        const int a = static_cast<int>(f.key >> 40);
        const int c = static_cast<int>((f.key >> 20) & 0xFFFFF);
        const int month = static_cast<int>(f.key & 0xFFFFF);
        // With no I155 to point at, the finding goes to the line of the month's first posting.
        if (!s.hasBalance) {
            error(Check::MonthSums, Place{file, s.firstPostingLine, 2},
                  QStringLiteral("Há partidas da %1 em %2 (débitos %3, créditos %4), mas nenhum "
                                 "saldo (I155) dela nesse mês.")
                      .arg(keyText(a, c), monthText(month), moneyText(s.debits),
                           moneyText(s.credits)));
            continue;
        }
        // Debits and credits are compared apart, so each can be reported at its own I155 field (6
        // and 7).
        if (s.debits != s.balanceDebits)
            error(Check::MonthSums, at(s.balancePlace, 6),
                  QStringLiteral("Débitos da %1 em %2: o I155 informa %3, mas as partidas somam "
                                 "%4.")
                      .arg(keyText(a, c), monthText(month), moneyText(s.balanceDebits),
                           moneyText(s.debits)));
        if (s.credits != s.balanceCredits)
            error(Check::MonthSums, at(s.balancePlace, 7),
                  QStringLiteral("Créditos da %1 em %2: o I155 informa %3, mas as partidas somam "
                                 "%4.")
                      .arg(keyText(a, c), monthText(month), moneyText(s.balanceCredits),
                           moneyText(s.credits)));
    }
}

} // namespace importer
