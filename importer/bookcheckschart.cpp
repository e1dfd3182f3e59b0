/*
 * Registers the chart of accounts (I050), standard histories (I075) and cost centres (I100) as
 * they arrive. After the book ends, it runs the checks that need the whole book. Account and cost
 * centre numbers come from accountId and costCentreId, which the balance and posting checks share.
 * An account used before its I050 therefore already has a slot, and the I050 fills that slot.
 * chartOrder keeps the order of first definitions, so endChart and endIdle report in file order.
 * endUses reports codes used but never registered, as well as synthetic accounts that were used.
 */
#include "importer/bookchecksstate.h"

namespace importer {

void BookChecks::State::check(const Account& a, const Place& p) {
    // The code gets a number the first time it is seen, whether that is in this I050 or in an
    // earlier balance or posting.
    const int id = accountId(a.code);
    State::AccountInfo& info = accounts[id];
    // Only the first I050 of a code is counted and stored. A repeat is reported with the first
    // one's line, and the message lambda runs only in that case.
    if (firstDefinition(info.inChart, counts.accounts, p, 6, [&] {
            return QStringLiteral("A conta %1 aparece mais de uma vez no plano de contas (I050); "
                                  "a primeira está na linha %2.")
                .arg(a.code)
                .arg(info.defined.line);
        })) {
        info.inChart = true;
        info.record = a;
        info.defined = p;
        // The chart order drives endChart and endIdle.
        chartOrder.push_back(id);
    }
    // The text checks run on every I050, repeated ones included.
    checkText(a.code, p, 6, QStringLiteral("O código de conta"));
    checkText(a.name, p, 8, QStringLiteral("O nome da conta"));
}

void BookChecks::State::check(const History& h, const Place& p) {
    // A repeated history code keeps the first text, because the insert runs only for the first
    // definition.
    if (firstDefinition(histories.contains(h.code), counts.histories, p, 2, [&] {
            return QStringLiteral("O histórico padronizado %1 aparece mais de uma vez (I075).")
                .arg(h.code);
        }))
        histories.insert(h.code, h.text);
    checkText(h.text, p, 3, QStringLiteral("O histórico padronizado"));
}

void BookChecks::State::check(const CostCentre& c, const Place& p) {
    // An empty code maps to 0, the slot meaning "no cost centre". Passing id == 0 as already
    // defined reports a codeless I100 and never marks slot 0.
    const int id = costCentreId(c.code);
    if (firstDefinition(id == 0 || costCentres[id].defined, counts.costCentres, p, 3, [&] {
            return id == 0 ? QStringLiteral("Centro de custo sem código (I100).")
                           : QStringLiteral("O centro de custo %1 aparece mais de uma vez (I100).")
                                 .arg(c.code);
        }))
        costCentres[id].defined = true;
    checkText(c.code, p, 3, QStringLiteral("O código do centro de custo"));
    checkText(c.name, p, 4, QStringLiteral("O nome do centro de custo"));
}

// Every superior exists, is synthetic and sits one level up.
void BookChecks::State::endChart() {
    for (int id : chartOrder) {
        const Account& a = accounts[id].record;
        const Place& p = accounts[id].defined;
        // Level 1 or lower is a top account and must name no superior.
        if (a.level <= 1) {
            if (!a.superior.isEmpty())
                error(Check::Chart, at(p, 7),
                      QStringLiteral("A conta %1 é de nível %2 e não pode ter conta superior (%3).")
                          .arg(a.code)
                          .arg(a.level)
                          .arg(a.superior));
            continue;
        }
        if (a.superior.isEmpty()) {
            error(Check::Chart, at(p, 7),
                  QStringLiteral("A conta %1, de nível %2, não informa a conta superior.")
                      .arg(a.code)
                      .arg(a.level));
            continue;
        }
        // A superior that is only used elsewhere has a number but no inChart flag, so it is
        // reported the same way as an unknown one.
        auto sup = accountIds.constFind(a.superior);
        if (sup == accountIds.cend() || !accounts[*sup].inChart) {
            error(Check::Chart, at(p, 7),
                  QStringLiteral("A conta superior %1 da conta %2 não está no plano de contas.")
                      .arg(a.superior, a.code));
            continue;
        }
        const Account& s = accounts[*sup].record;
        // Type is checked before level, so at most one of the two is reported. For example, a
        // level-3 account whose synthetic superior is level 1 gets the level message.
        if (s.type != QLatin1Char('S'))
            error(Check::Chart, at(p, 7),
                  QStringLiteral("A conta superior %1 da conta %2 é analítica; deveria ser "
                                 "sintética.")
                      .arg(a.superior, a.code));
        else if (s.level != a.level - 1)
            error(Check::Chart, at(p, 7),
                  QStringLiteral("A conta superior %1 (nível %2) da conta %3 (nível %4) deveria "
                                 "estar um nível acima.")
                      .arg(a.superior)
                      .arg(s.level)
                      .arg(a.code)
                      .arg(a.level));
    }
}

// Accounts, cost centres and standard histories used must be registered.
void BookChecks::State::endUses() {
    // The count is appended only for repeats: n = 1 adds nothing, and n = 5 adds " (5
    // ocorrências)".
    auto times = [](qint64 n) {
        return n == 1 ? QString() : QStringLiteral(" (%1 ocorrências)").arg(n);
    };
    // Each used code is reported once, at its first use, together with how often it appeared.
    for (size_t id = 0; id < accounts.size(); ++id) {
        const AccountInfo& a = accounts[id];
        if (a.use.count == 0)
            continue;
        // An account missing from the chart is reported as unknown only. Any type other than 'A'
        // counts as synthetic.
        if (!a.inChart)
            error(Check::UnknownAccount, a.use.first,
                  QStringLiteral("A conta %1 não está no plano de contas (I050) do livro%2.")
                      .arg(accountCodes[id], times(a.use.count)));
        else if (a.record.type != QLatin1Char('A'))
            error(Check::SyntheticUsed, a.use.first,
                  QStringLiteral("A conta %1 é sintética e não pode ter saldos nem partidas%2.")
                      .arg(accountCodes[id], times(a.use.count)));
    }
    // The loop starts at 1 to skip the placeholder slot 0, which means no cost centre.
    for (size_t id = 1; id < costCentres.size(); ++id) {
        const CostCentreInfo& c = costCentres[id];
        if (c.use.count > 0 && !c.defined)
            error(Check::UnknownCostCentre, c.use.first,
                  QStringLiteral("O centro de custo %1 não está cadastrado (I100)%2.")
                      .arg(costCentreCodes[id], times(c.use.count)));
    }
    // Codes are sorted so that the report order does not depend on QHash order.
    QList<QString> codes = unknownHistories.keys();
    std::sort(codes.begin(), codes.end());
    for (const QString& code : codes) {
        const Use& u = unknownHistories[code];
        error(Check::UnknownHistory, u.first,
              QStringLiteral("O histórico padronizado %1 não está cadastrado (I075)%2.")
                  .arg(code, times(u.count)));
    }
}

// Analytic accounts that the book lists but never moves.
void BookChecks::State::endIdle() {
    // Only analytic accounts are warned about. Neither a posting nor a non-zero I155 has set moved
    // for these.
    for (int id : chartOrder) {
        const AccountInfo& a = accounts[id];
        if (a.record.type == QLatin1Char('A') && !a.moved)
            warning(Check::Idle, at(a.defined, 6),
                    QStringLiteral("A conta analítica %1 não tem saldo nem movimento no livro.")
                        .arg(a.record.code));
    }
}

} // namespace importer
