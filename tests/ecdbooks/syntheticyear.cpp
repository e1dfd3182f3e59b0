/*
 * Hands a synthetic 2025 book to an EcdHandler as records, with no file involved. Year draws the
 * entries from a fixed-seed Rng. feedSyntheticYear walks it twice: first it sums each month's
 * debits and credits per account and cost centre into twelve months of balances and the year-end
 * result balances, then it emits the same entries as entry and posting records. Each record gets a
 * Place in one made-up file, whose line number rises by one per record.
 */
#include "tests/ecdbooks/syntheticyear.h"
#include "tests/ecdbooks/rng.h"
#include <QHash>
#include <QSet>

namespace ecdtest {

using namespace importer;

namespace {

constexpr int kGroups = 40; // analytic accounts per nature group
const char* kNatures[] = {"01", "02", "03", "04"};

// Builds an analytic code from a zero-based nature and index: analytic(3, 6) gives "4.01.000007".
QString analytic(int nature, int k) {
    return QStringLiteral("%1.01.%2").arg(nature + 1).arg(k + 1, 6, 10, QLatin1Char('0'));
}

// A year of entries of two postings, drawn the same way on every pass.
struct Year {
    int postings;
    template <typename F> void each(F&& f) const {
        // Seeded afresh on each call, so both passes see the same entries in the same order.
        Rng rng{20250101};
        const QDate first(2025, 1, 1);
        for (int n = 0; n < postings / 2; ++n) {
            // Spreads the postings/2 entries over the year: with 1000 postings, entry 499 lands
            // 499*365/500 = 364 days in, on 31 December, and no entry goes past it. Under two
            // postings there are no entries.
            const QDate day = first.addDays(static_cast<qint64>(n) * 365 / (postings / 2));
            const qint64 v = 100 + rng.below(1000000);
            const int a = rng.below(4), b = rng.below(4);
            const QString debit = analytic(a, rng.below(kGroups));
            const QString credit = analytic(b, rng.below(kGroups));
            const QString centre = a == 3 ? QStringLiteral("CC%1").arg(rng.below(10)) : QString();
            f(n, day, debit, credit, centre, v);
        }
    }
};

} // namespace

void feedSyntheticYear(EcdHandler& l, int postings) {
    const QString file = QStringLiteral("sintetico.txt");
    qint64 line = 0;
    auto at = [&] { return Place{file, ++line, 0}; };
    Opening o;
    o.start = QDate(2025, 1, 1);
    o.end = QDate(2025, 12, 31);
    o.name = QStringLiteral("Empresa Sintética Ltda");
    o.cnpj = QStringLiteral("11222333000181");
    o.uf = QStringLiteral("SP");
    o.municipality = QStringLiteral("3550308");
    l.opening(o, at());
    l.bookKind({QStringLiteral("G"), QStringLiteral("9.00")}, at());
    const QDate changed(2024, 12, 1);
    for (int n = 0; n < 4; ++n) {
        const QString top = QString::number(n + 1);
        // Per nature, a level-1 account such as "1", a level-2 account "1.01" under it, and forty
        // analytic level-3 accounts under that.
        l.account({changed, QLatin1String(kNatures[n]), u'S', 1, top, {}, top}, at());
        l.account({changed, QLatin1String(kNatures[n]), u'S', 2, top + ".01", top, top}, at());
        for (int k = 0; k < kGroups; ++k)
            l.account({changed, QLatin1String(kNatures[n]), u'A', 3, analytic(n, k), top + ".01",
                       QStringLiteral("Conta %1").arg(analytic(n, k))},
                      at());
    }
    for (int c = 0; c < 10; ++c)
        l.costCentre({changed, QStringLiteral("CC%1").arg(c), QStringLiteral("Centro %1").arg(c)},
                     at());

    // First pass: each month's movement per account and cost centre.
    struct Move {
        qint64 d = 0, c = 0;
    };
    // One hash per month, 0 to 11. A key like "4.01.000007|CC3", or "1.01.000002|" with no centre,
    // splits back into account and centre with section().
    QHash<QString, Move> months[12]; // key: account|centre
    const Year year{postings};
    year.each([&](int, const QDate& day, const QString& debit, const QString& credit,
                  const QString& centre, qint64 v) {
        months[day.month() - 1][debit + u'|' + centre].d += v;
        // The credit keeps the entry's centre only on a nature-4 account, as the credit posting
        // does in the second pass, so the balances match the postings.
        months[day.month() - 1][credit + u'|' + (credit.startsWith(u'4') ? centre : QString())].c +=
            v;
    });
    QHash<QString, qint64> running;
    for (int m = 0; m < 12; ++m) {
        const QDate start(2025, m + 1, 1);
        l.balancePeriod({start, start.addDays(start.daysInMonth() - 1)}, at());
        // A key appears in a month if it moved then or still carries a nonzero balance; idle
        // accounts at zero are left out.
        QSet<QString> keys;
        for (auto it = running.cbegin(); it != running.cend(); ++it)
            if (it.value() != 0)
                keys.insert(it.key());
        for (auto it = months[m].cbegin(); it != months[m].cend(); ++it)
            keys.insert(it.key());
        for (const QString& k : keys) {
            const Move mv = months[m].value(k);
            Balance b;
            b.account = k.section(u'|', 0, 0);
            b.costCentre = k.section(u'|', 1);
            b.initial = running.value(k);
            b.debits = mv.d;
            b.credits = mv.c;
            b.final = b.initial + mv.d - mv.c;
            running[k] = b.final;
            l.balance(b, at());
        }
    }
    // Second pass: the entries.
    year.each([&](int n, const QDate& day, const QString& debit, const QString& credit,
                  const QString& centre, qint64 v) {
        l.entry({QStringLiteral("%1").arg(n + 1, 8, 10, QLatin1Char('0')), day, v, u'N', {}}, at());
        l.posting({debit,
                   centre,
                   v,
                   u'D',
                   QStringLiteral("DOC%1").arg(n),
                   {},
                   QStringLiteral("Lançamento sintético número %1").arg(n)},
                  at());
        l.posting({credit,
                   credit.startsWith(u'4') ? centre : QString(),
                   v,
                   u'C',
                   QStringLiteral("DOC%1").arg(n),
                   {},
                   QStringLiteral("Lançamento sintético número %1").arg(n)},
                  at());
    });
    l.resultDate({QDate(2025, 12, 31)}, at());
    // running now holds the year-end balances; each nonzero nature-4 key, with its centre, gets a
    // result balance.
    for (auto it = running.cbegin(); it != running.cend(); ++it)
        if (it.key().startsWith(u'4') && it.value() != 0)
            l.resultBalance({it.key().section(u'|', 0, 0), it.key().section(u'|', 1), it.value()},
                            at());
    l.endOfFile(at());
}

} // namespace ecdtest
