#pragma once
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace db {

// An office's bases: one database per chart of accounts, each holding the
// companies that share that chart. They live in a folder of SQLite files
// (the base "nome" is nome.db) or as schemas of one PostgreSQL database (the
// base "nome" is the schema base_nome, "_" written "_u" and "-" written "_h"
// in it). Names are letters, digits, "_" and "-", at most 40, and not case
// sensitive (kept in lower case). The installation's single database is the
// default base, named by the empty name, so nothing changes where no
// folder is set.
class Bases {
public:
    // where: a folder, a postgresql:// url, or empty for none; defaultUrl:
    // the database a connection naming no base uses.
    Bases(QString where, QString defaultUrl);

    bool any() const { return !where_.isEmpty(); }

    // The base's name as kept (lower case) when it is a valid plain name;
    // else std::runtime_error with the reason, in Portuguese.
    static QString plainName(const QString& name);

    // The url to open for an existing base; the empty name gives the default
    // database. Refuses (std::runtime_error, in Portuguese) a bad name, a
    // base that does not exist and a file that is not a base, before
    // anything is created or changed.
    QString urlOf(const QString& name) const;
    // Makes a new, empty base and returns its url; refuses a bad name and a
    // base that exists.
    QString create(const QString& name) const;
    // The bases there are, by name (the default base not among them).
    QStringList names() const;

    struct Company {
        QString code, name;
        QDate first, last; // of the postings; null when none
        qint64 postings = 0;
    };
    struct Summary {
        QString name; // empty: the default base
        QList<Company> companies;
    };
    // The default base, then every base by name, each opened in turn.
    QList<Summary> list() const;
    // The companies of one open base.
    static QList<Company> companiesIn(QSqlDatabase& db);

private:
    bool postgres() const;
    QString schemaOf(const QString& name) const;
    QString pathOf(const QString& name) const;

    QString where_;
    QString defaultUrl_;
};

} // namespace db
