#pragma once
// Every statement of the product runs through here: bound values only, and a
// refusal becomes a DatabaseError that names what was being done and carries
// the database's own message.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <stdexcept>

namespace db {

// A failure of the database, not of what was asked of it: whatever the
// caller was doing stops, and its transaction is rolled back.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& what, const QSqlError& e);

// Without values the statement runs as it is (PostgreSQL prepares no DDL);
// with them it is prepared and bound by position. The query is returned,
// forward only, for the rows it may have.
QSqlQuery run(QSqlDatabase& db, const QString& what, const QString& sql,
              const QVariantList& binds = {});

// The first column of the first row, or a null QVariant when there is none.
QVariant single(QSqlDatabase& db, const QString& what, const QString& sql,
                const QVariantList& binds = {});

void runAll(QSqlDatabase& db, const QString& what, const QStringList& statements);

// A statement run many times with other values: prepared once (forward
// only), then bound and exec()'d for each.
QSqlQuery prepare(QSqlDatabase& db, const QString& what, const QString& sql);
void exec(QSqlQuery& q, const QString& what);

} // namespace db
