#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace db {

// Opens a Qt SQL connection named connectionName. url: a SQLite file path
// (the default; an empty url means suite::Config's database), or
// "postgresql://user:password@host:port/dbname". Throws std::runtime_error
// with the driver's message when it cannot open.
//
// A PostgreSQL url may end in "?schema=NAME": the connection then works in
// that schema (letters, digits and "_" only), which lets several test runs
// share one database without seeing each other.
QSqlDatabase open(const QString& url, const QString& connectionName);

// Brings the schema to the newest version (versioned migrations, on SQLite
// and PostgreSQL alike). Throws std::runtime_error on failure. upTo stops at
// that version instead (0: the newest), which lets a test fill a database
// the way an older program did and then upgrade it.
void applyMigrations(QSqlDatabase& db, int upTo = 0);

// The newest schema version applyMigrations brings a database to.
int schemaVersion();

// A bulk load of postings (the demo builder), inside the caller's open
// transaction: suspendAggregates switches off the trigger that adds each new
// posting to SALDDIA and SALDMES; rebuildAggregates refills both tables from
// all the postings (INSERT ... SELECT; the closing entries' share apart) and
// switches it back on. A rollback in between brings the trigger back with
// everything else. Both throw std::runtime_error.
void suspendAggregates(QSqlDatabase& db);
void rebuildAggregates(QSqlDatabase& db);

// A bulk replacement of one company's postings (the import of its books),
// inside the caller's open transaction. suspendPostingAggregates switches
// off every trigger that follows the postings (insert, delete and update);
// refreshAggregates recomputes from the postings the company's SALDDIA rows
// of the days from..to and its SALDMES rows of the months those days touch;
// resumePostingAggregates switches the triggers back on. Rows of other
// companies and other days are not read. A rollback in between brings the
// triggers back with everything else. All throw std::runtime_error.
void suspendPostingAggregates(QSqlDatabase& db);
void refreshAggregates(QSqlDatabase& db, const QString& company, const QDate& from,
                       const QDate& to);
void resumePostingAggregates(QSqlDatabase& db);

// Foreign keys whose both ends are among these tables (names from the
// program), dropped inside the open transaction on PostgreSQL, which checks
// them row by row at a bulk load's every row; restoreForeignKeys puts them
// back as they were, checking every row at once. Dropping takes the tables
// for the transaction alone: readers wait for its end. Returns what
// restoreForeignKeys needs; SQLite: nothing to do. Both throw
// std::runtime_error.
QStringList suspendForeignKeys(QSqlDatabase& db, const QStringList& tables);
void restoreForeignKeys(QSqlDatabase& db, const QStringList& restore);
// The planner's estimate of a table's rows on PostgreSQL; 0 elsewhere.
qint64 estimatedRows(QSqlDatabase& db, const QString& table);

// Brings the planner's statistics of these tables (names from the program,
// never from data) up to date on PostgreSQL, inside the open transaction:
// a table filled in bulk since its last statistics is otherwise planned as
// the small table it was. SQLite plans without them: nothing to do.
void updateStatistics(QSqlDatabase& db, const QStringList& tables);

// True for a PostgreSQL connection.
bool isPostgres(const QSqlDatabase& db);

// A date column's value as a date: SQLite hands dates back as ISO text,
// PostgreSQL as dates. Invalid when the value is none of them.
QDate dateOf(const QVariant& v);

// The picture text of an account-code picture kind: 0 is the mask whose
// groups are the levels of the chart ("9.9.99.999.9999"), 2 the input mask
// that shows a code formatted. Empty when the kind is not registered.
QString dbPicture(QSqlDatabase& db, int kind);

// The name of the company registered under that code; nullopt when there is
// none. std::runtime_error with the driver's message when the database fails.
std::optional<QString> companyName(QSqlDatabase& db, const QString& code);

// Where an empty url leads. This module does not depend on the suite's
// settings; the suite installs a provider that returns its configured
// database. Without one, $GERARQPREV_DATABASE, then
// ~/.local/share/gerarqprev/gerarqprev.db.
void setDefaultUrlProvider(std::function<QString()> provider);
QString defaultUrl();

// The suite's shared database module: one connection for the screens' local
// look-up queries.
class dtmDBGeral {
public:
    static QSqlDatabase dtbGeral();            // opens on first use, from config
    static void connectTo(const QString& url); // replaces the connection
    static void close();
};

} // namespace db
