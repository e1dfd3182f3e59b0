/*
 * Lists bases with their companies, either from a server's ListBases result regrouped by
 * fromServer or from the local bases folder, then prints them as text or JSON. databaseOf turns
 * --banco or --base into a database url, creating a missing local base when asked. serverBaseOf
 * makes sure a base named with --base exists on the server, calling CreateBase when the server's
 * listing lacks it.
 */
#include "cli/bases.h"
#include "cli/commands.h"
#include "cli/gerar.h"
#include "cli/options.h"
#include "cli/serverconnection.h"
#include "db/bases.h"
#include "suite/core/config.h"
#include "suite/core/tokenfile.h"
#include "suite/core/utils.h"
#include "suite/net/netconnection.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {
namespace {

using Summaries = QList<db::Bases::Summary>;

QDate dayOf(const QVariant& v) {
    return suite::fromDayText(v.toString());
}

// The server's listing (ListBases) back into bases and companies.
Summaries fromServer(const suite::DataPacket& p) {
    // Consecutive rows with the same NMBASE become one summary. A row whose NMBASE differs from
    // the previous row's starts a new one.
    Summaries out;
    const int base = p.indexOf(QStringLiteral("NMBASE"));
    const int code = p.indexOf(QStringLiteral("CDEMPRESA"));
    const int name = p.indexOf(QStringLiteral("NMEMPRESA"));
    const int first = p.indexOf(QStringLiteral("DTINI"));
    const int last = p.indexOf(QStringLiteral("DTFIN"));
    const int count = p.indexOf(QStringLiteral("QTPARTLANC"));
    for (qsizetype r = 0; r < p.rows.size(); ++r) {
        const QString b = p.rows.value(r, base).toString();
        if (out.isEmpty() || out.back().name != b)
            out.append({b, {}});
        // A row with an empty CDEMPRESA stands for a base without companies: it opens the base's
        // summary but adds no company.
        if (!p.rows.value(r, code).toString().isEmpty())
            out.back().companies.append(
                {p.rows.value(r, code).toString(), p.rows.value(r, name).toString(),
                 dayOf(p.rows.value(r, first)), dayOf(p.rows.value(r, last)),
                 qint64(p.rows.value(r, count).toDouble())});
    }
    return out;
}

QString baseLabel(const QString& name) {
    // An empty name is the default base, shown as "(padrão)".
    return name.isEmpty() ? QStringLiteral("(padrão)") : name;
}

void printText(const Summaries& all, QTextStream& out) {
    for (const db::Bases::Summary& b : all) {
        out << "base " << baseLabel(b.name) << "\n";
        if (b.companies.isEmpty())
            out << "  nenhuma empresa\n";
        for (const db::Bases::Company& c : b.companies) {
            out << "  " << c.code << "  " << c.name;
            // The dates are printed only when the first one is valid. The last one is printed
            // alongside without a check of its own.
            if (c.first.isValid())
                out << "  " << c.first.toString(QStringLiteral("dd/MM/yyyy")) << " a "
                    << c.last.toString(QStringLiteral("dd/MM/yyyy"));
            out << "  " << c.postings << " partidas\n";
        }
    }
}

void printJson(const Summaries& all, QTextStream& out) {
    QJsonArray bases;
    for (const db::Bases::Summary& b : all) {
        QJsonArray companies;
        for (const db::Bases::Company& c : b.companies)
            companies.append(QJsonObject{
                {"codigo", c.code},
                {"nome", c.name},
                {"inicio", c.first.isValid() ? c.first.toString(Qt::ISODate) : QJsonValue()},
                {"fim", c.last.isValid() ? c.last.toString(Qt::ISODate) : QJsonValue()},
                {"partidas", c.postings}});
        // JSON keeps the raw name, which is empty for the default base, unlike the text listing.
        bases.append(QJsonObject{{"base", b.name}, {"empresas", companies}});
    }
    out << QJsonDocument(bases).toJson(QJsonDocument::Indented);
}

} // namespace

int runBases(const QStringList& args, QTextStream& out, QTextStream& err) {
    Options o;
    // --servidor and --token-arquivo take values; --json is a bare flag.
    if (!parse(args, {QStringLiteral("--servidor"), QStringLiteral("--token-arquivo")},
               {QStringLiteral("--json")}, o, err))
        return ExitUsage;
    const suite::Config& cfg = suite::config();
    Summaries all;
    if (o.has("--servidor")) {
        const QString hp = o.value("--servidor");
        // The split is at the last colon, so "srv:7000" gives host "srv" and port 7000. A value
        // with no colon or starting with one is refused.
        const qsizetype colon = hp.lastIndexOf(u':');
        bool ok = colon > 0;
        const int port = ok ? hp.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port <= 0 || port > 65535) {
            err << "gerarqprev: --servidor espera HOST:PORTA\n";
            return ExitUsage;
        }
        suite::TNetConnection net(QStringLiteral("KLT40500.rdmGerArqPrev"));
        net.SetHost(hp.left(colon));
        net.SetPort(port);
        net.SetSocketPath(QString());
        // The configured token is used unless --token-arquivo names a file. A file that cannot be
        // read is a usage error.
        QString token = cfg.token;
        if (o.has("--token-arquivo")) {
            QString why;
            if (!suite::readTokenFile(o.value("--token-arquivo"), token, why)) {
                err << "gerarqprev: " << why << "\n";
                return ExitUsage;
            }
        }
        net.SetToken(token);
        QList<suite::RemoteArg> none;
        const suite::RemoteResult r =
            net.AppServer().call(QString::fromLatin1(suite::kListBases), none);
        // A failed call prints the server's message and its detail when there is one, and exits as
        // a server error.
        if (!r.ok()) {
            err << "erro: " << r.message << "\n";
            if (!r.detail.isEmpty())
                err << "  detalhe: " << r.detail << "\n";
            return ExitServer;
        }
        all = fromServer(r.packet);
    } else {
        try {
            // Lists the local bases folder with the default database. Any std::exception becomes a
            // file error.
            all = db::Bases(cfg.bases, cfg.database).list();
        } catch (const std::exception& e) {
            err << "erro: " << QString::fromUtf8(e.what()) << "\n";
            return ExitFile;
        }
    }
    if (o.flags.contains(QStringLiteral("--json")))
        printJson(all, out);
    else
        printText(all, out);
    return ExitOk;
}

// Returns false, with the reason on err, when both options are given or the base cannot be
// resolved or created. Without --base, url is simply the --banco value.
bool databaseOf(const Options& o, bool create, QString& url, QTextStream& err) {
    if (o.has("--banco") && o.has("--base")) {
        err << "gerarqprev: use --banco ou --base, não ambos\n";
        return false;
    }
    url = o.value("--banco");
    if (!o.has("--base"))
        return true;
    const suite::Config& cfg = suite::config();
    try {
        const db::Bases bases(cfg.bases, cfg.database);
        // plainName can throw on an unacceptable name; that is caught below like any other
        // failure.
        const QString name = db::Bases::plainName(o.value("--base"));
        // A base is created only when create is true and it is missing; otherwise the url comes
        // from urlOf.
        if (create && !bases.names().contains(name)) {
            url = bases.create(name);
            err << "base " << name << " criada\n";
        } else {
            url = bases.urlOf(name);
        }
    } catch (const std::exception& e) {
        err << "erro: " << QString::fromUtf8(e.what()) << "\n";
        return false;
    }
    return true;
}

// Returns ExitOk when there is nothing to do or the base exists or was created, ExitUsage for a
// bad name or no connection, and ExitServer when creation fails.
int serverBaseOf(const Options& o, QTextStream& err) {
    if (!o.has("--base"))
        return ExitOk;
    QString name;
    try {
        name = db::Bases::plainName(o.value("--base"));
    } catch (const std::exception& e) {
        err << "erro: " << QString::fromUtf8(e.what()) << "\n";
        return ExitUsage;
    }
    const std::unique_ptr<suite::TNetConnection> net = serverConnection(o, err);
    if (!net)
        return ExitUsage;
    // The connection names no base, so the listing does not depend on a base that may not exist
    // yet.
    net->SetBase(QString());
    QList<suite::RemoteArg> none;
    const suite::RemoteResult listed =
        net->AppServer().call(QString::fromLatin1(suite::kListBases), none);
    // A server that lists no bases refuses the name in its greeting.
    if (!listed.ok())
        return ExitOk;
    const int column = listed.packet.indexOf(QStringLiteral("NMBASE"));
    // Names are compared exactly; a match means no creation is needed.
    for (qsizetype i = 0; i < listed.packet.rows.size(); ++i)
        if (listed.packet.rows.value(i, column).toString() == name)
            return ExitOk;
    // CreateBase receives the plain name as its only argument.
    QList<suite::RemoteArg> args{suite::RemoteArg::text(name)};
    const suite::RemoteResult made =
        net->AppServer().call(QString::fromLatin1(suite::kCreateBase), args);
    if (!made.ok()) {
        err << "erro: a base " << name << " não foi criada no servidor: " << made.message << "\n";
        return ExitServer;
    }
    // The note goes to err, leaving out for the command's own output.
    err << "base " << name << " criada no servidor\n";
    return ExitOk;
}

} // namespace cli
