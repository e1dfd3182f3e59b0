/*
 * Builds the bulk row writers and the grouped IN look-ups on top of the sqlrun helpers.
 * makeRowWriter picks COPY for PostgreSQL and multi-row INSERT otherwise. BulkInsert collects the
 * values of whole rows in one flat list and sends a statement once a batch is full or on flush().
 * It keeps one prepared statement per row count. InList prepares one statement with a fixed number
 * of key placeholders and rebinds it for each group of keys.
 */
#include "db/sqlbatch.h"
#include "db/dbgeral.h"
#include "db/pgcopy.h"
#include "db/sqlrun.h"

namespace db {

std::unique_ptr<RowWriter> makeRowWriter(QSqlDatabase& db, const QString& table,
                                         const QStringList& columns, int rowsPerStatement) {
    // CopyIn's constructor throws if it cannot reach the libpq connection behind db.
    if (isPostgres(db))
        return std::make_unique<CopyIn>(db, table, columns);
    return std::make_unique<BulkInsert>(db, table, columns, rowsPerStatement);
}

BulkInsert::BulkInsert(QSqlDatabase& db, const QString& table, const QStringList& columns,
                       int rowsPerStatement)
    : db_(db), table_(table), width_(static_cast<int>(columns.size())),
      perStatement_(rowsPerStatement) {
    // For table T and columns A, B, head_ is INSERT INTO T (A, B) VALUES and oneRow_ is (?, ?).
    head_ = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                .arg(table, columns.join(QStringLiteral(", ")));
    QStringList marks;
    for (int i = 0; i < width_; ++i)
        marks << QStringLiteral("?");
    oneRow_ = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    pending_.reserve(width_ * perStatement_);
}

// Statements are cached by row count. Full batches reuse one statement; a shorter final batch, say
// 120 rows when perStatement_ is 500, adds a second one with 120 row groups.
QSqlQuery& BulkInsert::statementFor(int rows) {
    auto it = prepared_.find(rows);
    if (it != prepared_.end())
        return *it->second;
    QString sql = head_;
    // The extra 2 per row covers the comma and space between groups.
    sql.reserve(head_.size() + rows * (oneRow_.size() + 2));
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            sql += QStringLiteral(", ");
        sql += oneRow_;
    }
    auto q = std::make_unique<QSqlQuery>(db::prepare(db_, table_, sql));
    return *prepared_.emplace(rows, std::move(q)).first->second;
}

void BulkInsert::add(const QVariantList& row) {
    // Values are appended flat, so each row must hold exactly width_ values for the row count and
    // bind positions in flush() to line up.
    pending_ += row;
    if (pending_.size() >= width_ * perStatement_)
        flush();
}

void BulkInsert::flush() {
    if (pending_.isEmpty())
        return;
    // The row count comes from the flat size: 1500 values of width 3 give 500 rows.
    const int rows = static_cast<int>(pending_.size() / width_);
    QSqlQuery& q = statementFor(rows);
    // Positions 0 to n-1 match the placeholders row by row, in column order.
    for (int i = 0; i < pending_.size(); ++i)
        q.bindValue(i, pending_[i]);
    db::exec(q, table_);
    written_ += rows;
    pending_.clear();
}

InList::InList(QSqlDatabase& db, const QString& sql, int groupSize) : size_(groupSize) {
    QStringList marks;
    for (int i = 0; i < groupSize; ++i)
        marks << QStringLiteral("?");
    // sql.arg fills %1 with groupSize placeholders, e.g. ?, ?, ? for 3.
    query_ = db::prepare(db, QStringLiteral("IN"), sql.arg(marks.join(QStringLiteral(", "))));
}

QSqlQuery& InList::run(const QVariantList& fixedBinds, const QVariantList& keys) {
    // finish() releases the rows of the previous run before new values are bound and the statement
    // runs again.
    query_.finish();
    int i = 0;
    for (const QVariant& v : fixedBinds)
        query_.bindValue(i++, v);
    for (int k = 0; k < size_; ++k)
        query_.bindValue(i++, keys.isEmpty() ? QVariant() : keys[k < keys.size() ? k : 0]);
    db::exec(query_, QStringLiteral("IN"));
    return query_;
}

} // namespace db
