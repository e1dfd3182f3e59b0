#pragma once
// The state the book checks keep while a book passes, shared by their files:
// bookchecks.cpp (the book, its entries and postings, the findings),
// bookcheckschart.cpp (chart, cost centres, histories and their uses),
// bookchecksbalances.cpp (the monthly balances), bookchecksresults.cpp (the
// balances before closing).
#include "importer/bookchecks.h"
#include "importer/composehistory.h"
#include "importer/moneytext.h"
#include "suite/core/windows1252.h"
#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
#include <iterator>
#include <vector>

namespace importer {
namespace checking {

// Each check counts its findings apart, so that one fault repeated over a
// million postings lists a few places and a count, not a million lines.
enum class Check {
    Form,
    Missing,
    Kind,
    Period,
    EntryBalance,
    MonthSums,
    MonthFinal,
    Continuity,
    Results,
    UnknownAccount,
    SyntheticUsed,
    UnknownCostCentre,
    UnknownHistory,
    Chart,
    Repeated,
    Idle,
    LongHistory,
    Charset,
    Count
};

inline constexpr const char* kCheckNames[] = {
    "erros de forma",
    "registros que faltam",
    "tipo de livro",
    "datas fora do período",
    "lançamentos desequilibrados",
    "saldos mensais (I155) diferentes das partidas",
    "saldos finais (I155) que não conferem",
    "saldos iniciais diferentes do final do mês anterior",
    "saldos antes do encerramento (I355)",
    "contas fora do plano de contas",
    "contas sintéticas usadas",
    "centros de custo não cadastrados",
    "históricos padronizados não cadastrados",
    "plano de contas",
    "registros repetidos",
    "contas analíticas sem movimento",
    "históricos longos",
    "caracteres fora do Windows-1252",
};
static_assert(std::size(kCheckNames) == static_cast<size_t>(Check::Count));

inline int monthOf(const QDate& d) {
    return d.year() * 12 + d.month() - 1;
}

inline QString monthText(int month) {
    return QStringLiteral("%1/%2").arg(month % 12 + 1, 2, 10, QLatin1Char('0')).arg(month / 12);
}

inline QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

inline quint64 pairKey(int account, int costCentre) {
    return (static_cast<quint64>(account) << 32) | static_cast<quint32>(costCentre);
}

inline quint64 monthKey(int account, int costCentre, int month) {
    return (static_cast<quint64>(account) << 40) | (static_cast<quint64>(costCentre) << 20) |
           static_cast<quint64>(month & 0xFFFFF);
}

inline Place at(const Place& p, int field) {
    Place q = p;
    q.field = field;
    return q;
}

// The first character of a text that has no Windows-1252 byte, or 0.
inline char32_t unmappable(QStringView text) {
    char32_t first = 0;
    suite::forEachCharacter(text.utf16(), std::size_t(text.size()), [&first](char32_t c) {
        if (first == 0 && c >= 0x80 && suite::toWindows1252(c) == 0)
            first = c;
    });
    return first;
}

inline QString kindRefusal(const QString& kind) {
    if (kind == QLatin1String("R"))
        return QStringLiteral("Livro de tipo R (Diário com Escrituração Resumida) não é importado: "
                              "ele e os Diários Auxiliares (tipo A) contariam os mesmos "
                              "lançamentos duas vezes. Importe o Diário completo (tipo G).");
    if (kind == QLatin1String("A"))
        return QStringLiteral("Livro de tipo A (Diário Auxiliar) não é importado: ele e o Diário "
                              "com Escrituração Resumida (tipo R) contariam os mesmos lançamentos "
                              "duas vezes. Importe o Diário completo (tipo G).");
    if (kind == QLatin1String("B"))
        return QStringLiteral("Livro de tipo B (Balancetes Diários e Balanços) não é importado: "
                              "não traz as partidas dos lançamentos.");
    if (kind == QLatin1String("Z"))
        return QStringLiteral("Livro de tipo Z (Razão Auxiliar) não é importado: é um livro "
                              "auxiliar, não a escrituração completa da empresa.");
    return QStringLiteral("Tipo de livro \"%1\" desconhecido: só o Diário completo (tipo G) é "
                          "importado.")
        .arg(kind);
}

class NoHandler final : public EcdHandler {};

} // namespace checking

// This header is the checks' own: their files use the helpers unqualified.
using namespace checking;

struct BookChecks::State {
    struct Use { // where a code was first used, and how often
        Place first;
        qint64 count = 0;
    };
    struct AccountInfo {
        bool inChart = false;
        Account record;
        Place defined;
        bool moved = false; // a posting or a non-zero I155
        Use use;
        bool result() const { return inChart && record.nature == QLatin1String("04"); }
    };
    struct CostCentreInfo {
        bool defined = false;
        Use use;
    };
    struct Sums {                       // one account, cost centre and month
        qint64 debits = 0, credits = 0; // of the postings
        qint64 firstPostingLine = 0;
        bool hasBalance = false; // an I155 was read
        qint64 balanceDebits = 0, balanceCredits = 0;
        Place balancePlace;
    };
    struct Track { // one account and cost centre, along its I155
        int lastMonth = 0;
        qint64 startInitial = 0, lastFinal = 0;
    };
    struct Day {     // a result account's postings of one day, closing entries apart
        int day = 0; // Julian
        qint64 normal = 0, closing = 0;
    };
    struct OpenEntry {
        bool open = false;
        Entry entry;
        Place place;
        qint64 debits = 0, credits = 0;
        bool closing = false;
        int month = 0, day = 0;
    };

    EcdHandler* downstream = nullptr;
    NoHandler none;

    QList<Finding> findings;
    int errors = 0, warnings = 0;
    qint64 perCheck[static_cast<int>(Check::Count)] = {};
    qint64 hiddenErrors[static_cast<int>(Check::Count)] = {};
    QString file;

    Opening opening;
    BookKind kind;
    bool haveOpening = false, haveKind = false;
    Counts counts;

    // Codes are numbered as first seen, so that sums are keyed by integers.
    QHash<QString, int> accountIds;
    std::vector<QString> accountCodes;
    std::vector<AccountInfo> accounts; // by number
    std::vector<int> chartOrder;
    QHash<QString, int> costCentreIds; // "" is 0
    std::vector<QString> costCentreCodes;
    std::vector<CostCentreInfo> costCentres;
    QHash<QString, QString> histories;
    QHash<QString, Use> unknownHistories;

    OpenEntry current;
    int periodMonth = -1; // of the last I150
    QDate periodStart, periodEnd;

    QHash<quint64, Sums> sums;    // account, cost centre, month
    QHash<quint64, Track> tracks; // account, cost centre
    // Result accounts: the days with postings, in order. A vector per account
    // and cost centre, not a node per day: a million postings scattered over
    // a year would otherwise leave the heap in pieces.
    QHash<quint64, std::vector<Day>> days;
    QList<Period> balancePeriods;
    QList<MonthBalance> monthBalances;
    QList<ResultValue> resultValues;
    QList<qsizetype> resultOwners;          // its I350, in resultDates
    QList<QPair<QDate, Place>> resultDates; // of each I350

    void report(Check check, Finding::Severity severity, const Place& where, const QString& text) {
        const bool isError = severity == Finding::Severity::Error;
        ++(isError ? errors : warnings);
        if (++perCheck[static_cast<int>(check)] <= kShownPerCheck)
            findings.append({severity, where, text});
        else if (isError)
            ++hiddenErrors[static_cast<int>(check)];
    }
    void error(Check c, const Place& where, const QString& text) {
        report(c, Finding::Severity::Error, where, text);
    }
    void warning(Check c, const Place& where, const QString& text) {
        report(c, Finding::Severity::Warning, where, text);
    }

    // A code's first definition is counted; another one is reported instead.
    template <class Message>
    bool firstDefinition(bool definedBefore, int& count, const Place& where, int field,
                         Message repeated) {
        if (definedBefore) {
            error(Check::Repeated, at(where, field), repeated());
            return false;
        }
        ++count;
        return true;
    }

    int accountId(const QString& code) {
        auto it = accountIds.constFind(code);
        if (it != accountIds.cend())
            return *it;
        const int id = static_cast<int>(accountCodes.size());
        accountIds.insert(code, id);
        accountCodes.push_back(code);
        accounts.emplace_back();
        return id;
    }
    int costCentreId(const QString& code) {
        if (code.isEmpty())
            return 0;
        auto it = costCentreIds.constFind(code);
        if (it != costCentreIds.cend())
            return *it;
        if (costCentreCodes.empty()) {
            costCentreCodes.emplace_back();
            costCentres.emplace_back();
        }
        const int id = static_cast<int>(costCentreCodes.size());
        costCentreIds.insert(code, id);
        costCentreCodes.push_back(code);
        costCentres.emplace_back();
        return id;
    }
    static void use(Use& u, const Place& where) {
        if (u.count++ == 0)
            u.first = where;
    }
    // An account and a cost centre named by an I155, I250 or I355.
    std::pair<int, int> used(const QString& account, const QString& costCentre, const Place& where,
                             int accountField) {
        const int a = accountId(account);
        use(accounts[a].use, at(where, accountField));
        const int c = costCentreId(costCentre);
        if (c != 0)
            use(costCentres[c].use, at(where, accountField + 1));
        return {a, c};
    }

    QString keyText(int account, int costCentre) const {
        QString s = QStringLiteral("conta %1").arg(accountCodes[account]);
        if (costCentre != 0)
            s += QStringLiteral(", centro de custo %1").arg(costCentreCodes[costCentre]);
        return s;
    }

    void checkText(const QString& text, const Place& where, int field, const QString& what) {
        const char32_t c = unmappable(text);
        if (c == 0)
            return;
        warning(Check::Charset, at(where, field),
                QStringLiteral("%1 \"%2\" tem caracteres sem equivalente em Windows-1252 (U+%3 "
                               "\"%4\"): no arquivo do MANAD eles saem como \"?\".")
                    .arg(what, text, QString::number(c, 16).toUpper().rightJustified(4, u'0'),
                         QString::fromUcs4(&c, 1)));
    }

    void closeEntry() {
        if (!current.open)
            return;
        current.open = false;
        const Entry& e = current.entry;
        if (current.debits != e.total || current.credits != e.total)
            error(Check::EntryBalance, at(current.place, 4),
                  QStringLiteral("Lançamento %1 de %2 desequilibrado: as partidas a débito somam "
                                 "%3 e as a crédito %4, mas o valor do lançamento é %5.")
                      .arg(e.number, dateText(e.date), moneyText(current.debits),
                           moneyText(current.credits), moneyText(e.total)));
    }

    void addDay(quint64 key, qint64 value) {
        std::vector<Day>& list = days[key];
        const int day = current.day;
        auto it = list.end();
        if (list.empty() || list.back().day < day) {
            if (list.empty())
                list.reserve(32);
            list.push_back({day, 0, 0});
            it = list.end() - 1;
        } else if (list.back().day == day) {
            it = list.end() - 1;
        } else { // entries out of date order
            it = std::lower_bound(list.begin(), list.end(), day,
                                  [](const Day& d, int v) { return d.day < v; });
            if (it->day != day)
                it = list.insert(it, {day, 0, 0});
        }
        (current.closing ? it->closing : it->normal) += value;
    }

    bool inBook(const QDate& d) const {
        return !haveOpening || !opening.start.isValid() || !opening.end.isValid() ||
               (d >= opening.start && d <= opening.end);
    }

    // What each record says, checked as it arrives.
#define IMPORTER_ECD_CHECK(method, Type) void check(const Type&, const Place&);
    IMPORTER_ECD_RECORDS(IMPORTER_ECD_CHECK)
#undef IMPORTER_ECD_CHECK

    void endChart();
    void endUses();
    void endBalances();
    void endResults();
    void endIdle();
    void summarise();
};

} // namespace importer
