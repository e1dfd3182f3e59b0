/*
 * Wraps QSqlQuery so that a failure to prepare or execute throws DatabaseError, tagged with the
 * caller's label through fail(). Queries made here are forward only. run() executes at once and
 * single() reads one value and releases the rest. prepare() and exec() split the two steps for
 * statements run many times.
 */
#include "db/sqlrun.h"

namespace db {

void fail(const QString& what, const QSqlError& e) {
    throw DatabaseError(QStringLiteral("%1: %2").arg(what, e.text()).toStdString());
}

QSqlQuery run(QSqlDatabase& db, const QString& what, const QString& sql,
              const QVariantList& binds) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Without values the text is executed directly. With values it is prepared, bound by position
    // and then executed, and a failed step at any point ends in fail().
    bool ok = binds.isEmpty() ? q.exec(sql) : q.prepare(sql);
    for (int i = 0; ok && i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    if (!ok || (!binds.isEmpty() && !q.exec()))
        fail(what, q.lastError());
    return q;
}

QVariant single(QSqlDatabase& db, const QString& what, const QString& sql,
                const QVariantList& binds) {
    QSqlQuery q = run(db, what, sql, binds);
    QVariant v = q.next() ? q.value(0) : QVariant();
    // PostgreSQL hands rows over one at a time: the rest must go before the
    // connection runs another statement.
    q.finish();
    return v;
}

void runAll(QSqlDatabase& db, const QString& what, const QStringList& statements) {
    // Statements run in list order; the first refused one throws, and those after it are not run.
    for (const QString& sql : statements)
        run(db, what, sql);
}

QSqlQuery prepare(QSqlDatabase& db, const QString& what, const QString& sql) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(what, q.lastError());
    return q;
}

void exec(QSqlQuery& q, const QString& what) {
    if (!q.exec())
        fail(what, q.lastError());
}

} // namespace db
