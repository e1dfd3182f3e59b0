// A company's data its books do not carry, read and kept from a workstation
// through the server: the command line's checks, nothing kept when one
// refuses, and a server that does not offer it said so.
#include "db/dbgeral.h"
#include "db/sqlrun.h"
#include "importclient/remotecadastro.h"
#include "server/socketserver.h"
#include "suite/net/netconnection.h"
#include "testdb.h"
#include <QtTest>

using importclient::RemoteCadastro;
using Status = RemoteCadastro::Status;
// Registered so the data rows can carry cadastro::Values through QFETCH.
Q_DECLARE_METATYPE(cadastro::Values)

class TestCadastro : public QObject {
    Q_OBJECT
    QString url;
    // srv serves with session calls on; bare has them off, to check what a client gets from such a
    // server.
    std::unique_ptr<server::SocketServer> srv, bare;

    // Each server listens on a free port over the shared test database; a failed start ends the
    // run.
    std::unique_ptr<server::SocketServer> start(bool sessionCalls) {
        server::SocketServerOptions o;
        o.databaseUrl = url;
        o.port = 0;
        o.sessionCalls = sessionCalls;
        auto s = std::make_unique<server::SocketServer>(o);
        QString why;
        if (!s->start(why))
            qFatal("%s", qPrintable(why));
        return s;
    }
    // Builds a client aimed at the given server over TCP on the loopback address, with no token.
    static std::unique_ptr<suite::TNetConnection> to(const server::SocketServer& s) {
        auto net =
            std::make_unique<suite::TNetConnection>(QStringLiteral("KLT40500.rdmGerArqPrev"));
        net->SetHost(QStringLiteral("127.0.0.1"));
        net->SetPort(s.port());
        net->SetSocketPath(QString());
        net->SetToken(QString());
        return net;
    }
    // Reads one value for company 01 through the connection named cadastro, so tests check the
    // database itself rather than the server's answer.
    QString column(const char* sql) {
        QSqlDatabase d = QSqlDatabase::database(QStringLiteral("cadastro"));
        return db::single(d, QStringLiteral("teste"), QString::fromLatin1(sql), {"01"}).toString();
    }

private slots:
    void initTestCase() {
        if (const QString why = srvtest::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QSqlDatabase d = srvtest::openFresh(QStringLiteral("cadastro"));
        srvtest::buildFixture(d);
        // TECEMPR starts empty, so refusals can count zero rows and keptAndReadBack can find the
        // row it adds.
        db::run(d, QStringLiteral("teste"), QStringLiteral("DELETE FROM TECEMPR"));
        url = srvtest::urlOf(QStringLiteral("cadastro"));
        srv = start(true);
        bare = start(false);
    }
    void cleanupTestCase() {
        srv.reset();
        bare.reset();
        srvtest::dropAll(QStringLiteral("cadastro"));
    }

    // Each refusal keeps what was there; the message says why.
    void refusals_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<cadastro::Values>("values");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown company")
            << "77" << cadastro::Values{{"cep", "01001000"}} << "Empresa não cadastrada: 77";
        // This row also sends a CEP that would pass alone; the CEP check in refusals shows it is
        // not kept either.
        QTest::newRow("office CNPJ with wrong digits")
            << "01" << cadastro::Values{{"cep", "99999999"}, {"escritorio-cnpj", "11222333000100"}}
            << "CNPJ do escritório inválido";
        QTest::newRow("too long") << "01" << cadastro::Values{{"bairro", QString(21, 'x')}}
                                  << "o máximo é 20";
        QTest::newRow("new supplier without its name")
            << "01" << cadastro::Values{{"tecnologia-cnpj", "11.222.333/0001-81"}}
            << "Fornecedor do sistema";
        QTest::newRow("unknown datum")
            << "01" << cadastro::Values{{"senha", "x"}} << "Dado desconhecido";
    }
    void refusals() {
        QFETCH(QString, company);
        QFETCH(cadastro::Values, values);
        QFETCH(QString, message);
        auto net = to(*srv);
        const RemoteCadastro r = importclient::saveCadastro(*net, company, values);
        QCOMPARE(r.status, Status::Refused);
        QVERIFY2(r.message.contains(message), qPrintable(r.message));
        // 01310-100 is the CEP the fixture holds; it must survive every refusal.
        QCOMPARE(column("SELECT NRCEP FROM CONTADOR WHERE CDEMPRESA = ?"), QString("01310-100"));
        // This relies on refusals running before keptAndReadBack, which adds a row; QtTest runs
        // the slots in declaration order.
        QCOMPARE(column("SELECT COUNT(*) FROM TECEMPR WHERE CDEMPRESA = ?"), QString("0"));
    }

    // Kept as the command line keeps it (a CNPJ's digits), read back whole.
    void keptAndReadBack() {
        auto net = to(*srv);
        // Company "1" is sent, yet 01 is read back below, so the server must take both as the same
        // company.
        const RemoteCadastro set =
            importclient::saveCadastro(*net, QStringLiteral("1"),
                                       {{"tecnologia-nome", "Sistemas Contábeis Ltda"},
                                        {"tecnologia-cnpj", "11.222.333/0001-81"},
                                        {"cep", " 01001-000 "}});
        QVERIFY2(set.status == Status::Done, qPrintable(set.message));
        // The CNPJ comes back as digits only; the CEP's blanks are trimmed, as the read below
        // shows.
        QCOMPARE(set.values.value("tecnologia-cnpj"), QString("11222333000181"));
        const RemoteCadastro got = importclient::loadCadastro(*net, QStringLiteral("01"));
        QCOMPARE(got.status, Status::Done);
        // Every datum cadastro::data() knows is returned, including ones not set here, such as the
        // accountant's name from the fixture.
        QCOMPARE(got.values.size(), qsizetype(cadastro::data().size()));
        QCOMPARE(got.values.value("cep"), QString("01001-000"));
        QCOMPARE(got.values.value("contador-nome"), QString("João Contador"));
        QCOMPARE(got.values.value("tecnologia-nome"), QString("Sistemas Contábeis Ltda"));
        QCOMPARE(column("SELECT NRINSJUREMPR FROM TECEMPR WHERE CDEMPRESA = ?"),
                 QString("11222333000181"));
    }

    void notOfferedByAServerOfTheMethodsAlone() {
        auto net = to(*bare);
        const RemoteCadastro r = importclient::loadCadastro(*net, QStringLiteral("01"));
        // A server without session calls answers NotOffered with a message, not Refused.
        QCOMPARE(r.status, Status::NotOffered);
        QVERIFY(!r.message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCadastro)
#include "tst_cadastro.moc"
