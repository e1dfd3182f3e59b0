/*
 * Formats cents as amounts with dots grouping thousands and a comma before two decimals;
 * balanceText adds D or C by the sign.
 */
#include "importer/moneytext.h"

namespace importer {

QString moneyText(qint64 cents) {
    // Negation is done unsigned, so the lowest qint64 does not overflow. For example, 123456789
    // cents gives units 1234567, grouped as 1.234.567, and the result 1.234.567,89.
    const quint64 v = cents < 0 ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
    QString units = QString::number(v / 100);
    for (qsizetype i = units.size() - 3; i > 0; i -= 3)
        units.insert(i, QLatin1Char('.'));
    return units + QLatin1Char(',') + QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0'));
}

QString balanceText(qint64 cents) {
    return moneyText(cents) + (cents < 0 ? QStringLiteral(" C") : QStringLiteral(" D"));
}

} // namespace importer
