#pragma once
#include <QSqlDatabase>
#include <QString>
#include <functional>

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

// Brings the schema to the newest version (versioned migrations, the same on
// SQLite and PostgreSQL). Throws std::runtime_error on failure.
void applyMigrations(QSqlDatabase& db);

// The newest schema version applyMigrations brings a database to.
int schemaVersion();

// True for a PostgreSQL connection.
bool isPostgres(const QSqlDatabase& db);

// The picture text of an account-code picture kind: 0 is the mask whose
// groups are the levels of the chart ("9.9.99.999.9999"), 2 the input mask
// that shows a code formatted. Empty when the kind is not registered.
QString dbPicture(QSqlDatabase& db, int kind);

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
