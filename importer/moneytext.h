#pragma once
#include <QString>

// Amounts in the import's findings, one way for all of them.
namespace importer {

// "1.234.567,89": the magnitude of an amount in cents, as an accountant reads it.
QString moneyText(qint64 cents);

// A signed balance (debit positive) with its side: "1.234,56 D", "1.234,56 C";
// zero is "0,00 D".
QString balanceText(qint64 cents);

} // namespace importer
