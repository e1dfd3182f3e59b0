#include "db/bases.h"
#include "db/dbgeral.h"
#include "db/sqlrun.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <stdexcept>

namespace db {
namespace {

[[noreturn]] void refuse(const QString& why) {
    throw std::runtime_error(why.toStdString());
}

bool isPostgresUrl(const QString& s) {
    return s.startsWith(QLatin1String("postgresql://")) ||
           s.startsWith(QLatin1String("postgres://"));
}

// Connection names are process-wide: each look a name of its own.
QString lookName() {
    static std::atomic<int> serial{0};
    return QStringLiteral("gerarqprev-bases-%1").arg(++serial);
}

// A connection for one look, removed with it.
class Look {
public:
    explicit Look(const QString& url) : name_(lookName()) { db_ = open(url, name_); }
    ~Look() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;
    QSqlDatabase& db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

} // namespace

QList<Bases::Company> Bases::companiesIn(QSqlDatabase& db) {
    QList<Bases::Company> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT e.CDEMPRESA, e.NMEMPRESA,"
            " (SELECT MIN(DTLANCCONT) FROM LANCCONT l WHERE l.CDEMPRESA = e.CDEMPRESA),"
            " (SELECT MAX(DTLANCCONT) FROM LANCCONT l WHERE l.CDEMPRESA = e.CDEMPRESA),"
            " (SELECT COUNT(*) FROM PARTLANC p WHERE p.CDEMPRESA = e.CDEMPRESA)"
            " FROM EMPRESA e ORDER BY e.CDEMPRESA")))
        refuse(q.lastError().text());
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), dateOf(q.value(2)),
                    dateOf(q.value(3)), q.value(4).toLongLong()});
    return out;
}

Bases::Bases(QString where, QString defaultUrl)
    : where_(std::move(where)), defaultUrl_(std::move(defaultUrl)) {}

QString Bases::plainName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
    if (name.isEmpty())
        refuse(QStringLiteral("nome de base vazio"));
    if (!plain.match(name).hasMatch())
        refuse(QStringLiteral("nome de base inválido: \"%1\" (use letras, dígitos, \"_\" e \"-\", "
                              "até 40 caracteres)")
                   .arg(name.left(60)));
    return name.toLower();
}

bool Bases::postgres() const {
    return isPostgresUrl(where_);
}

QString Bases::schemaOf(const QString& name) const {
    QString s = name;
    s.replace(u'_', QStringLiteral("_u")).replace(u'-', QStringLiteral("_h"));
    return QStringLiteral("base_") + s;
}

QString Bases::pathOf(const QString& name) const {
    return QDir(where_).filePath(name + QStringLiteral(".db"));
}

QString Bases::urlOf(const QString& name) const {
    if (name.isEmpty())
        return defaultUrl_;
    const QString n = plainName(name);
    if (!any())
        refuse(QStringLiteral("a base \"%1\" não existe: nenhuma pasta de bases configurada "
                              "(banco/bases)")
                   .arg(n));
    if (postgres()) {
        QUrl url(where_);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("schema"), schemaOf(n));
        url.setQuery(query);
        Look look(where_);
        QSqlQuery q(look.db());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                 "table_schema = ? AND lower(table_name) = 'schema_version'"));
        q.addBindValue(schemaOf(n));
        if (!q.exec() || !q.next())
            refuse(q.lastError().text());
        if (q.value(0).toInt() == 0)
            refuse(QStringLiteral("a base \"%1\" não existe").arg(n));
        return url.toString();
    }
    const QFileInfo file(pathOf(n));
    if (!file.exists())
        refuse(QStringLiteral("a base \"%1\" não existe (%2)").arg(n, file.filePath()));
    QFile f(file.filePath());
    // A base is a database this program made: a SQLite file with its
    // schema version, looked at without changing it.
    if (!file.isFile() || !f.open(QIODevice::ReadOnly) ||
        f.read(16) != QByteArray("SQLite format 3\0", 16))
        refuse(QStringLiteral("%1 não é uma base").arg(file.filePath()));
    f.close();
    {
        const QString look = lookName();
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), look);
        d.setDatabaseName(file.filePath());
        d.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        bool ours = false;
        if (d.open()) {
            QSqlQuery q(d);
            ours = q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                         "'table' AND upper(name) = 'SCHEMA_VERSION'")) &&
                   q.next() && q.value(0).toInt() == 1;
        }
        d.close();
        d = QSqlDatabase();
        QSqlDatabase::removeDatabase(look);
        if (!ours)
            refuse(QStringLiteral("%1 não é uma base").arg(file.filePath()));
    }
    return file.filePath();
}

QString Bases::create(const QString& name) const {
    const QString n = plainName(name);
    if (!any())
        refuse(QStringLiteral("nenhuma pasta de bases configurada (banco/bases ou --bases)"));
    if (names().contains(n))
        refuse(QStringLiteral("a base \"%1\" já existe").arg(n));
    QString url;
    if (postgres()) {
        {
            Look look(where_);
            // The name was checked as plain: an identifier cannot be bound.
            run(look.db(), QStringLiteral("CREATE SCHEMA"),
                QStringLiteral("CREATE SCHEMA %1").arg(schemaOf(n)));
        }
        QUrl u(where_);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("schema"), schemaOf(n));
        u.setQuery(query);
        url = u.toString();
    } else {
        QDir().mkpath(where_);
        url = pathOf(n);
    }
    Look look(url);
    applyMigrations(look.db());
    return url;
}

QStringList Bases::names() const {
    QStringList out;
    if (!any())
        return out;
    if (postgres()) {
        Look look(where_);
        QSqlQuery q(look.db());
        if (!q.exec(QStringLiteral("SELECT schema_name FROM information_schema.schemata WHERE "
                                   "schema_name LIKE 'base\\_%'")))
            refuse(q.lastError().text());
        while (q.next()) {
            QString s = q.value(0).toString().mid(5);
            s.replace(QStringLiteral("_h"), QStringLiteral("-"))
                .replace(QStringLiteral("_u"), QStringLiteral("_"));
            out << s;
        }
    } else {
        static const QRegularExpression plain(QStringLiteral("^[a-z0-9_-]{1,40}\\.db$"));
        for (const QString& f : QDir(where_).entryList({QStringLiteral("*.db")}, QDir::Files))
            if (plain.match(f).hasMatch())
                out << f.chopped(3);
    }
    out.sort();
    return out;
}

QList<Bases::Summary> Bases::list() const {
    QList<Summary> out;
    // The default base when there is one: a missing file is not made here.
    const QString fallback = defaultUrl_.isEmpty() ? defaultUrl() : defaultUrl_;
    if (isPostgresUrl(fallback) || QFileInfo(fallback).isFile()) {
        try {
            Look look(fallback);
            out.append({QString(), companiesIn(look.db())});
        } catch (const std::exception&) {
            // not a database of this program: only the bases are listed
        }
    }
    for (const QString& n : names()) {
        Summary s{n, {}};
        try {
            Look look(urlOf(n));
            s.companies = companiesIn(look.db());
        } catch (const std::exception&) {
            continue; // a file that is not a base is not listed
        }
        out.append(s);
    }
    return out;
}

} // namespace db
