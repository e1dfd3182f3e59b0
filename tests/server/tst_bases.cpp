// Bases on one server: a connection names its base and sees nothing of the
// others'; names that are not plain, bases that do not exist and files that
// are not bases are refused before anything is opened or created; each
// base's file is the one its own database gives alone; the listing. On
// SQLite files in a folder, or as schemas of the PostgreSQL test database.
#include "cli/gerar.h"
#include "db/bases.h"
#include "db/dbgeral.h"
#include "demo/demo.h"
#include "server/socketserver.h"
#include "suite/net/netconnection.h"
#include "testdb.h"
#include "tests/support/clientconfig.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests that differ by backend ask this; any value but exactly "pg" means the SQLite folder
// layout.
bool onPostgres() {
    return qEnvironmentVariable("GERARQPREV_TEST_BACKEND") == QLatin1String("pg");
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so two missing files compare equal; refusals
    // relies on this on PostgreSQL, where outro.db never exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs one statement on its own named connection and stops the whole run if it fails; used to
// change the fixture and to drop schemas.
void exec(const QString& url, const QString& sql) {
    const QString name = QStringLiteral("bases-exec");
    {
        // The handle and the query live in the inner block, so no copy of the connection remains
        // when removeDatabase runs after it.
        QSqlDatabase d = db::open(url, name);
        QSqlQuery q(d);
        if (!q.exec(sql))
            qFatal("%s", qPrintable(sql));
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

class TestBases : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // where is the folder or PostgreSQL URL that holds the bases; defaultUrl is the database
    // served when a call names no base.
    QString where, defaultUrl;
    QString a, b; // two bases, the same chart's codes under other names
    // The test keeps its own Bases over the same location as the server, to create bases, read
    // their URLs and list their names apart from the server.
    std::unique_ptr<db::Bases> bases;
    std::unique_ptr<server::SocketServer> srv;

    // Opens a fresh connection for each call, aimed at the server's TCP port on the loopback
    // address, with the given base name; an empty name means no base.
    suite::RemoteResult callIn(const QString& base, const QString& method,
                               QList<suite::RemoteArg> args = {}) {
        suite::TNetConnection net(QStringLiteral("KLT40500.rdmGerArqPrev"));
        net.SetHost(QStringLiteral("127.0.0.1"));
        net.SetPort(srv->port());
        net.SetSocketPath(QString());
        net.SetToken(QString());
        net.SetBase(base);
        return net.AppServer().call(method, args);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        if (const QString why = srvtest::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // The process id ends both names; a carries a '-' and b a '_', so cleanup's escaping is
        // exercised for both characters.
        const qint64 pid = QCoreApplication::applicationPid();
        a = QStringLiteral("cliente-a%1").arg(pid);
        b = QStringLiteral("cliente_b%1").arg(pid);
        where = onPostgres() ? qEnvironmentVariable("GERARQPREV_TEST_PG_URL")
                             : dir.filePath(QStringLiteral("bases"));
        // The default base gets the shared fixture, while a and b are filled with demo data, so
        // the default chart differs from theirs.
        QSqlDatabase d = srvtest::openFresh(QStringLiteral("padrao"));
        srvtest::buildFixture(d);
        defaultUrl = srvtest::urlOf(QStringLiteral("padrao"));
        // Built on the same location and default as the server below, so the bases created here
        // are the ones the server finds.
        bases = std::make_unique<db::Bases>(where, defaultUrl);
        for (const QString& n : {a, b}) {
            // create returns the new base's URL; it is opened under one fixed connection name that
            // is removed after each pass, so the name can be reused.
            const QString url = bases->create(n);
            const QString conn = QStringLiteral("bases-fill");
            {
                QSqlDatabase fill = db::open(url, conn);
                // The listing test later expects base a's QTPARTLANC to be above this same 300.
                demo::makeDemo(fill, 300);
                fill.close();
            }
            QSqlDatabase::removeDatabase(conn);
        }
        // The same codes, other names: a chart of another client.
        exec(bases->urlOf(b),
             QStringLiteral("UPDATE CONTCTBL SET NMCONTCTBL = 'Outra ' || NMCONTCTBL"));
        server::SocketServerOptions o;
        o.databaseUrl = defaultUrl;
        o.bases = where;
        // Port 0 lets the system pick a free port; every caller reads it back through srv->port().
        o.port = 0;
        srv = std::make_unique<server::SocketServer>(o);
        QString why;
        // start reports why it failed through its argument, which becomes the failure message.
        QVERIFY2(srv->start(why), qPrintable(why));
    }
    void cleanupTestCase() {
        // The server is stopped first, so none of its connections still uses the schemas dropped
        // below.
        srv.reset();
        // On SQLite the bases sit inside the temporary folder and go with it; on PostgreSQL each
        // base is a schema dropped here. With pid 1234, a becomes base_cliente_ha1234 and b
        // becomes base_cliente_ub1234; '_' is escaped first, so the "_h" added for '-' is not
        // escaped again.
        if (onPostgres() && bases)
            for (const QString& n : {a, b})
                exec(where, QStringLiteral("DROP SCHEMA IF EXISTS base_%1 CASCADE")
                                .arg(QString(n).replace('_', "_u").replace('-', "_h")));
    }

    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kept"); // empty: refused
        // The kept form is lower case: plainName is expected to fold letters and keep digits, '-'
        // and '_'.
        QTest::newRow("letters, digits, - and _") << "Cliente-01_x"
                                                  << "cliente-01_x";
        // Forty characters is the longest accepted name; one more is refused.
        QTest::newRow("forty characters") << QString(40, 'a') << QString(40, 'a');
        QTest::newRow("forty-one characters") << QString(41, 'a') << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("a way up") << "../x"
                                  << "";
        QTest::newRow("an absolute path") << "/etc/passwd"
                                          << "";
        QTest::newRow("a blank") << "a b"
                                 << "";
        QTest::newRow("a dot") << "a.db"
                               << "";
        QTest::newRow("an accent") << "açúcar"
                                   << "";
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(QString, kept);
        // plainName either returns the kept form or throws; a throw passes only on rows whose kept
        // value is empty, and its message must mention "base".
        try {
            QCOMPARE(db::Bases::plainName(name), kept);
        } catch (const std::exception& e) {
            QVERIFY2(kept.isEmpty(), e.what());
            QVERIFY(QString::fromUtf8(e.what()).contains("base"));
        }
    }

    // Refused at the greeting, and nothing made or changed where it looked.
    void refusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::newRow("a base that does not exist") << "nenhuma"
                                                    << "não existe";
        QTest::newRow("a name that climbs out") << "../padrao"
                                                << "nome de base inválido";
        // Only SQLite has files that can sit in the folder without being bases, so these two rows
        // exist only there.
        if (!onPostgres()) {
            QTest::newRow("a file that is not a base") << "notas"
                                                       << "não é uma base";
            QTest::newRow("another program's database") << "outro"
                                                        << "não é uma base";
        }
    }
    void refusals() {
        QFETCH(QString, name);
        QFETCH(QString, said);
        if (!onPostgres()) {
            // Each row rewrites notas.db as plain text; outro.db is a real SQLite database with an
            // unrelated table, made only once since the rows run in turn.
            QFile notes(QDir(where).filePath("notas.db"));
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write("anotações\n");
            notes.close();
            const QString other = QDir(where).filePath("outro.db");
            if (!QFile::exists(other)) {
                QSqlDatabase o = QSqlDatabase::addDatabase("QSQLITE", "outro");
                o.setDatabaseName(other);
                QVERIFY(o.open());
                QSqlQuery(o).exec("CREATE TABLE dados (x INTEGER)");
                o.close();
                // The handle is dropped before removeDatabase so the connection is no longer in
                // use when it is removed.
                o = QSqlDatabase();
                QSqlDatabase::removeDatabase("outro");
            }
        }
        // The listing and outro.db's bytes are taken before the call and compared after it,
        // proving the refusal created and changed nothing.
        const QStringList before = bases->names();
        const QByteArray other = readAll(QDir(where).filePath("outro.db"));
        // Any method would do: the refusal is expected when the connection names its base, before
        // the method runs.
        const suite::RemoteResult r = callIn(name, "GetPlanContas");
        QVERIFY(!r.ok());
        QVERIFY2(r.message.contains(said), qPrintable(r.message));
        QCOMPARE(bases->names(), before);
        QCOMPARE(readAll(QDir(where).filePath("outro.db")), other);
        // No file named after the refused base may appear, except the two this test made itself.
        QVERIFY(!QFile::exists(QDir(where).filePath(name + ".db")) || name == "notas" ||
                name == "outro");
    }

    // The same account codes in both bases, each connection reading its own.
    void isolation() {
        const suite::RemoteResult inA = callIn(a, "GetPlanContas");
        // b is asked for in capitals, so this call succeeds only if the server takes the name in
        // its lower-case plain form.
        const suite::RemoteResult inB = callIn(b.toUpper(), "GetPlanContas");
        QVERIFY2(inA.ok() && inB.ok(), qPrintable(inA.message + inB.message));
        // Columns are looked up once in inA; both replies are taken to share that column order.
        const int code = inA.packet.indexOf("CDCONTCTBL");
        const int name = inA.packet.indexOf("NMCONTCTBL");
        QCOMPARE(inA.packet.rows.size(), inB.packet.rows.size());
        QVERIFY(inA.packet.rows.size() > 5);
        // Row by row the codes match and only b's names carry the "Outra " prefix added in
        // initTestCase, so each connection read its own base.
        for (qsizetype r = 0; r < inA.packet.rows.size(); ++r) {
            QCOMPARE(inA.packet.rows.value(r, code), inB.packet.rows.value(r, code));
            QVERIFY(!inA.packet.rows.value(r, name).toString().startsWith("Outra "));
            QCOMPARE(inB.packet.rows.value(r, name).toString(),
                     "Outra " + inA.packet.rows.value(r, name).toString());
        }
        // Without a base: the default one, the fixture's chart.
        const suite::RemoteResult plain = callIn(QString(), "GetPlanContas");
        QVERIFY(plain.ok());
        // The default base must differ from a in its row count or first name, showing that an
        // empty base name did not fall to a.
        QVERIFY(plain.packet.rows.size() != inA.packet.rows.size() ||
                plain.packet.rows.value(0, name) != inA.packet.rows.value(0, name));
    }

    // Each base's file through the one server is the file of its own
    // database alone.
    void eachFileAsFromItsOwnDatabase() {
        for (const QString& n : {a, b}) {
            // The config object lives through both runs of this pass.
            const ClientConfigFor cfg(srv->port());
            const QStringList args = {"--empresa",  "01",         "--inicio",
                                      "01/01/2025", "--fim",      "31/03/2025",
                                      "--apuracao", "31/03/2025", "--silencioso"};
            QString o1, e1, o2, e2;
            QTextStream out1(&o1), err1(&e1), out2(&o2), err2(&e2);
            const QString viaServer = dir.filePath(n + "-servidor.txt");
            const QString alone = dir.filePath(n + "-sozinho.txt");
            // The same report is made twice: through the server, which picks the base from --base,
            // and directly on the base's own URL with --banco.
            QCOMPARE(cli::runGerar(args + QStringList{"--servidor",
                                                      QString("127.0.0.1:%1").arg(srv->port()),
                                                      "--base", n, "--saida", viaServer},
                                   out1, err1),
                     int(cli::ExitOk));
            QCOMPARE(cli::runGerar(args + QStringList{"--banco", bases->urlOf(n), "--saida", alone},
                                   out2, err2),
                     int(cli::ExitOk));
            // More than 1000 bytes rules out two empty or failed outputs passing the equality
            // check.
            QVERIFY(readAll(viaServer).size() > 1000);
            QVERIFY(readAll(viaServer) == readAll(alone));
        }
        // a and b differ only in b's prefixed names, so their reports must differ too.
        QVERIFY(readAll(dir.filePath(a + "-servidor.txt")) !=
                readAll(dir.filePath(b + "-servidor.txt")));
    }

    void listing() {
        // The listing needs no base; each row names a base and a company.
        const suite::RemoteResult r = callIn(QString(), suite::kListBases);
        QVERIFY2(r.ok(), qPrintable(r.message));
        const int base = r.packet.indexOf("NMBASE");
        const int company = r.packet.indexOf("CDEMPRESA");
        const int count = r.packet.indexOf("QTPARTLANC");
        QStringList seen;
        for (qsizetype i = 0; i < r.packet.rows.size(); ++i) {
            // Entries read "base/company"; the default base has an empty name, so its company 01
            // shows as "/01".
            seen << r.packet.rows.value(i, base).toString() + "/" +
                        r.packet.rows.value(i, company).toString();
            if (r.packet.rows.value(i, base).toString() == a)
                QVERIFY(r.packet.rows.value(i, count).toDouble() > 300);
        }
        QVERIFY2(seen.contains("/01") && seen.contains(a + "/01") && seen.contains(b + "/01"),
                 qPrintable(seen.join(' ')));
        // The listing must put a before b; their names first differ at '-' against '_'.
        QVERIFY(seen.indexOf(a + "/01") < seen.indexOf(b + "/01"));
    }
};

QTEST_GUILESS_MAIN(TestBases)
#include "tst_bases.moc"
