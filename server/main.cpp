// gerarqprev-server: the application server on TCP and optionally a Unix
// socket; `gerarqprev-server demo` fills a database with the demonstration
// company.
#include "db/dbgeral.h"
#include "demo/demo.h"
#include "server/socketserver.h"
#include "suite/core/config.h"
#include "suite/core/tokenfile.h"
#include "suite/data/dbdefault.h"
#include "suite/net/tls.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {

// The handler only sets this flag; the Qt loop reads it on a timer.
volatile std::sig_atomic_t gStop = 0;
extern "C" void onSignal(int) {
    gStop = 1;
}

// Printed for --help and after any option that parse() rejects.
const char* kUsage =
    "uso: gerarqprev-server [--banco URL] [--bases PASTA|URL] [--escuta HOST:PORTA]\n"
    "                        [--socket CAMINHO]\n"
    "                        [--socket-grupo sim|nao] [--tcp sim|nao|auto]\n"
    "                        [--token-arquivo ARQUIVO] [--log ARQUIVO]\n"
    "     gerarqprev-server demo --banco CAMINHO [--lancamentos N]\n"
    "     gerarqprev-server tls-gerar [--certificado ARQUIVO] [--chave ARQUIVO]\n"
    "                        [--nome HOST]... [--dias N]\n"
    "     gerarqprev-server --version\n";

// "sim"/"nao" (and "auto" where allowed) of a flag; false on anything else.
bool choice(const QString& value, bool allowAuto) {
    return value == QLatin1String("sim") || value == QLatin1String("nao") ||
           (allowAuto && value == QLatin1String("auto"));
}

QTextStream& err() {
    // One stream over stderr, kept for every message of the process.
    static QTextStream s(stderr);
    return s;
}

// "--name value" pairs; false with a message for anything else.
bool parse(const QStringList& args, const QStringList& known, QHash<QString, QString>& out) {
    // Each argument must be a known option followed by a value. A repeated option keeps its last
    // value. A value is never checked for a leading "--", so "--banco --log" takes "--log" as the
    // database.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!known.contains(args[i]) || i + 1 >= args.size()) {
            err() << "gerarqprev-server: opção inválida ou sem valor: " << args[i] << "\n"
                  << kUsage;
            err().flush();
            return false;
        }
        out.insert(args[i], args[i + 1]);
        ++i;
    }
    return true;
}

int runDemo(const QStringList& args) {
    QHash<QString, QString> o;
    if (!parse(args, {"--banco", "--lancamentos"}, o))
        return 2;
    if (!o.contains("--banco")) {
        err() << "gerarqprev-server demo: --banco é obrigatório\n";
        return 2;
    }
    bool ok = true;
    // A missing --lancamentos gives 0. A non-number or a negative count is refused.
    const int n = o.contains("--lancamentos") ? o.value("--lancamentos").toInt(&ok) : 0;
    if (!ok || n < 0) {
        err() << "gerarqprev-server demo: --lancamentos deve ser um número positivo\n";
        return 2;
    }
    const QString name = QStringLiteral("gerarqprev-demo");
    int rc = 0;
    try {
        QSqlDatabase db = db::open(o.value("--banco"), name);
        db::applyMigrations(db);
        demo::makeDemo(db, n);
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT COUNT(*) FROM PARTLANC"));
        q.next();
        // The count of PARTLANC rows confirms what makeDemo wrote.
        QTextStream(stdout) << "empresa 01 criada com " << q.value(0).toLongLong() << " partidas\n";
        q.finish();
        db.close();
    } catch (const std::exception& e) {
        err() << "erro: " << QString::fromUtf8(e.what()) << "\n";
        rc = 1;
    }
    // Removed after the try block, once the QSqlDatabase inside it is gone, on success and on
    // error alike.
    QSqlDatabase::removeDatabase(name);
    return rc;
}

// A self-signed pair for the office's server, where the settings (or the
// options) say; prints the fingerprint the workstations pin.
int runTlsGerar(const QStringList& args) {
    const suite::Config& c = suite::config();
    // Without settings, the pair goes in the folder of the settings file as servidor.crt and
    // servidor.key.
    const QString dir = QFileInfo(suite::Config::settingsFile()).absolutePath();
    QString cert =
        c.tlsCertificate.isEmpty() ? dir + QStringLiteral("/servidor.crt") : c.tlsCertificate;
    QString key = c.tlsKey.isEmpty() ? dir + QStringLiteral("/servidor.key") : c.tlsKey;
    QStringList names;
    int days = 3650;
    // Options come in pairs, and --nome may repeat. An unknown option or one without a value stops
    // with code 2.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& name = args[i];
        if (i + 1 >= args.size() ||
            !QStringList{"--certificado", "--chave", "--nome", "--dias"}.contains(name)) {
            err() << "gerarqprev-server: opção inválida ou sem valor: " << name << "\n" << kUsage;
            return 2;
        }
        const QString& value = args[i + 1];
        if (name == QLatin1String("--certificado"))
            cert = value;
        else if (name == QLatin1String("--chave"))
            key = value;
        else if (name == QLatin1String("--nome"))
            names << value;
        else {
            bool ok = false;
            days = value.toInt(&ok);
            if (!ok || days < 1) {
                err() << "gerarqprev-server tls-gerar: --dias deve ser um número positivo\n";
                return 2;
            }
        }
    }
    // Without --nome the certificate names this machine, localhost and 127.0.0.1.
    if (names.isEmpty())
        names << QSysInfo::machineHostName() << QStringLiteral("localhost")
              << QStringLiteral("127.0.0.1");
    QDir().mkpath(QFileInfo(cert).absolutePath());
    QDir().mkpath(QFileInfo(key).absolutePath());
    QString fingerprint, why;
    if (!suite::tls::generateSelfSigned(cert, key, names, days, fingerprint, why)) {
        err() << "erro: " << why << "\n";
        return 1;
    }
    QTextStream out(stdout);
    // Prints the lines to copy into the server's settings and into each workstation's.
    out << "certificado: " << cert << "\nchave: " << key << "\nimpressão SHA-256: " << fingerprint
        << "\n\nNo servidor (gerarqprev.ini):\n  [servidor]\n  tls_certificado=" << cert
        << "\n  tls_chave=" << key
        << "\nNas estações:\n  [servidor]\n  tls_impressao=" << fingerprint << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    suite::installDatabaseDefault();
    QStringList args = app.arguments().mid(1);
    // --help and -h are seen only as the first argument, and --version only as the sole one.
    if (!args.isEmpty() && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        QTextStream(stdout) << kUsage;
        return 0;
    }
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        QTextStream(stdout) << "gerarqprev-server " GERARQPREV_VERSION "\n";
        return 0;
    }
    if (!args.isEmpty() && args[0] == QLatin1String("demo"))
        return runDemo(args.mid(1));
    if (!args.isEmpty() && args[0] == QLatin1String("tls-gerar"))
        return runTlsGerar(args.mid(1));

    QHash<QString, QString> o;
    // --token is accepted though the usage text does not list it.
    if (!parse(args,
               {"--banco", "--bases", "--escuta", "--socket", "--socket-grupo", "--tcp", "--token",
                "--token-arquivo", "--log"},
               o))
        return 2;
    const QString tcp = o.value("--tcp", QStringLiteral("sim"));
    const QString group = o.value("--socket-grupo", QStringLiteral("nao"));
    if (!choice(tcp, true) || !choice(group, false)) {
        err() << "gerarqprev-server: --tcp espera sim, nao ou auto; --socket-grupo, sim ou nao\n";
        return 2;
    }
    const suite::Config& c = suite::config();
    server::SocketServerOptions opt;
    opt.databaseUrl = o.value("--banco", c.database);
    opt.bases = o.value("--bases", c.bases);
    opt.host = c.host;
    opt.port = c.port;
    if (o.contains("--escuta")) {
        const QString v = o.value("--escuta");
        const qsizetype colon = v.lastIndexOf(QLatin1Char(':'));
        bool ok = colon > 0;
        const int port = ok ? v.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port <= 0 || port > 65535) {
            err() << "gerarqprev-server: --escuta espera HOST:PORTA\n";
            return 2;
        }
        opt.host = v.left(colon);
        opt.port = port;
    }
    // "auto": TCP only where the administrator named a host, so an installed
    // server keeps to its socket until told otherwise.
    opt.tcp = tcp == QLatin1String("sim") ||
              (tcp == QLatin1String("auto") && (c.hostSet || o.contains("--escuta")));
    opt.unixSocket = o.value("--socket", c.unixSocket);
    opt.socketGroupAccess = group == QLatin1String("sim");
    if (!opt.tcp && opt.unixSocket.isEmpty()) {
        err() << "gerarqprev-server: sem host nem --socket não há onde escutar\n";
        return 2;
    }
    // --token overrides the settings, and --token-arquivo replaces both; giving both options is
    // refused.
    opt.token = o.value("--token", c.token);
    if (o.contains("--token") && o.contains("--token-arquivo")) {
        err() << "gerarqprev-server: use --token-arquivo ou --token, não ambos\n";
        return 2;
    }
    if (o.contains("--token-arquivo")) {
        QString why;
        if (!suite::readTokenFile(o.value("--token-arquivo"), opt.token, why)) {
            err() << "gerarqprev-server: " << why << "\n";
            return 2;
        }
    }
    opt.spinUs = c.spinUs;
    opt.importSpool = c.importSpool;
    opt.tlsCertificate = c.tlsCertificate;
    opt.tlsKey = c.tlsKey;
    // "desligado" turns TLS off and "ligado" requires it; any other value sets neither flag.
    opt.tlsOff = c.tls == QLatin1String("desligado");
    opt.tlsRequired = c.tls == QLatin1String("ligado");

    QFile logFile;
    QMutex logMutex;
    if (o.contains("--log")) {
        logFile.setFileName(o.value("--log"));
        if (!logFile.open(QIODevice::Append | QIODevice::Text)) {
            err() << "gerarqprev-server: não foi possível abrir o log " << logFile.fileName()
                  << "\n";
            return 2;
        }
    } else {
        // Without --log, log lines go to stderr.
        logFile.open(stderr, QIODevice::WriteOnly | QIODevice::Text);
    }
    // Each line is written with an ISO timestamp and flushed under logMutex. The lambda holds
    // logFile and logMutex by reference, and both live in main until after srv.stop().
    opt.log = [&](const QString& line) {
        QMutexLocker lock(&logMutex);
        logFile.write(
            (QDateTime::currentDateTime().toString(Qt::ISODate) + u' ' + line + u'\n').toUtf8());
        logFile.flush();
    };

    if (o.contains("--token"))
        opt.log(QStringLiteral("aviso: --token fica visível na lista de processos; prefira "
                               "--token-arquivo, servidor/token ou GERARQPREV_TOKEN"));

    // Fail at once on a database that cannot be opened or migrated, rather
    // than at the first client.
    try {
        // The database is opened and migrated once at start, so a bad URL or migration ends the
        // process with code 1.
        QSqlDatabase db = db::open(opt.databaseUrl, QStringLiteral("gerarqprev-srv-check"));
        db::applyMigrations(db);
        db.close();
    } catch (const std::exception& e) {
        QSqlDatabase::removeDatabase(QStringLiteral("gerarqprev-srv-check"));
        err() << "erro: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("gerarqprev-srv-check"));

    server::SocketServer srv(opt);
    QString why;
    if (!srv.start(why)) {
        err() << "erro: " << why << "\n";
        return 1;
    }
    // Handlers are installed once the server has started. SIGPIPE is ignored so that writing to a
    // closed socket fails instead of ending the process.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    // The stop flag is checked every 200 ms, and quit() is called on the event loop's own thread.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (gStop)
            app.quit();
    });
    poll.start(200);
    app.exec();
    opt.log(QStringLiteral("encerrando"));
    // The server is stopped only after the event loop returns, between the two log lines.
    srv.stop();
    opt.log(QStringLiteral("encerrado"));
    return 0;
}
