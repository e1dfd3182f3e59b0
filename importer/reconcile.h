#pragma once
#include "importer/bookchecks.h"
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace suite {
class RemoteServer;
}

namespace importer {

struct Reconciliation {
    int balances = 0; // I155 values compared (final balance, debits, credits)
    int results = 0;  // I355 values compared
    QList<Finding> differences;
};

// Asks the application server's own methods (`methods`, serving this
// connection inside its transaction) for what the book says, and lists where they differ:
// getsaldmens over the book's period (every month's final balance), then
// getcreddeb for each account and period (its debits and credits), and
// GetSaldAntEnc for each I350 date (the balances before that year's closing
// entries; the book's I355 are before that date's closing only, so the
// year's earlier closing entries, as stored, are taken out of them first).
// The book's I150, I155 and I355 are as its checks kept them.
// Throws db::DatabaseError when a method fails.
Reconciliation reconcile(QSqlDatabase& db, suite::RemoteServer& methods, const QString& company,
                         const QDate& start, const QDate& end,
                         const QList<BookChecks::Period>& balancePeriods,
                         const QList<BookChecks::MonthBalance>& balances,
                         const QList<BookChecks::ResultValue>& resultValues);

} // namespace importer
