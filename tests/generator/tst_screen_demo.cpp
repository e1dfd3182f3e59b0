// The screen and the command line write the same bytes for the same
// parameters against the application server's methods on the demo data.
#include "cli/gerar.h"
#include "db/dbgeral.h"
#include "demo/demo.h"
#include "formdriver.h"
#include "screen/formrunhost.h"
#include "screen/frmgerarqprev.h"
#include "server/localserver.h"
#include "server/socketserver.h"
#include "suite/core/config.h"
#include "suite/widgets/scriptedpresenter.h"
#include "tests/support/clientconfig.h"
#include "tests/support/requestlog.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <utility>

namespace {
// Returns an empty array when the file cannot be opened, so a run that wrote nothing fails the
// size checks below rather than this helper.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The socket server on a free loopback port, listening from its own thread.
class ServerThread : public QThread {
public:
    // Starts the thread and spins until run() has tried to start the server, so port() is final as
    // soon as the constructor returns; 0 there means the server did not start.
    explicit ServerThread(QString url, server::SocketServerOptions o = {})
        : url_(std::move(url)), o_(std::move(o)) {
        start();
        while (!ready_.load())
            QThread::yieldCurrentThread();
    }
    // quit() ends the event loop and wait() joins the thread; when the server failed to start,
    // run() has already returned without entering exec(), and wait() returns at once.
    ~ServerThread() override {
        quit();
        wait();
    }
    int port() const { return port_.load(); }

protected:
    // The server is built inside run(), so it belongs to this thread and serves from its event
    // loop; port 0 lets the system pick a free port. port_ is stored before ready_, so the
    // spinning constructor reads the real port once it sees ready_.
    void run() override {
        server::SocketServerOptions o = o_;
        o.databaseUrl = url_;
        o.port = 0;
        server::SocketServer srv(o);
        QString why;
        if (srv.start(why))
            port_ = srv.port();
        ready_ = true;
        if (port_.load())
            exec();
    }

private:
    QString url_;
    server::SocketServerOptions o_;
    std::atomic<int> port_{0};
    std::atomic<bool> ready_{false};
};
// The callback holds `into` by reference, so the RequestLog must outlive every server built from
// these options; sessionCalls false gives the server that answers the read-session calls as
// unknown methods.
server::SocketServerOptions recording(RequestLog& into, bool sessionCalls) {
    server::SocketServerOptions o;
    o.sessionCalls = sessionCalls;
    o.onRequest = [&into](const QString& m, const QList<suite::RemoteArg>& a) { into.add(m, a); };
    return o;
}

// The method names a run must send for a file with r monthly balances and
// e postings: the module's calls in their order, and no other.
QStringList moduleCalls(int r, int e) {
    QStringList names = {"getsaldmens",     "GetLancCont",   "GetIdContrib", "GetDadosCont",
                         "GetDadosTecEmpr", "GetPlanContas", "GetCentrCust"};
    // Three calls per monthly balance.
    for (int i = 0; i < r; ++i)
        names << "GetSaldAntEnc"
              << "getcreddeb"
              << "getcreddeb";
    // One call per posting. For r = 2 and e = 3 the list holds 7 + 6 + 3 + 1 = 17 names.
    for (int i = 0; i < e; ++i)
        names << "GetCcLanc";
    // One closing GetSaldAntEnc after the per-posting calls.
    names << "GetSaldAntEnc";
    return names;
}

// Cuts each logged call at its first '(' to leave the method name; a call without '(' is kept
// whole, since left() with -1 returns the entire string.
QStringList namesOf(const QStringList& calls) {
    QStringList names;
    for (const QString& c : calls)
        names << c.left(c.indexOf('('));
    return names;
}

// Counts lines whose record type is exactly `type`: the '|' after it keeps "I1500|" from matching
// "I150". The '\r' left at each line's end by the '\n' split does not affect the prefix test.
int linesOf(const QByteArray& file, const QByteArray& type) {
    int n = 0;
    for (const QByteArray& line : file.split('\n'))
        n += line.startsWith(type + "|") ? 1 : 0;
    return n;
}

} // namespace

// Every test reads the one demo database that initTestCase builds into dir_.
class TstScreenDemo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameBytes_data();
    void sameBytes();
    void overTheFormsConnection();
    void serverOfTheModuleMethodsAlone();
    void unknownCompanyThroughAServer_data();
    void unknownCompanyThroughAServer();

private:
    QTemporaryDir dir_;
    QString dbPath_;
};

// The setup connection lives in an inner scope so that its handle is destroyed before
// removeDatabase(), which Qt expects of a named connection being removed.
void TstScreenDemo::initTestCase() {
    QVERIFY(dir_.isValid());
    useNoAppServer(dir_.path());
    dbPath_ = dir_.filePath("demo.db");
    {
        QSqlDatabase d = db::open(dbPath_, "demo-setup");
        db::applyMigrations(d);
        demo::makeDemo(d, 0);
        d.close();
    }
    QSqlDatabase::removeDatabase("demo-setup");
    // The form's company look-up reads the same database.
    db::dtmDBGeral::connectTo(dbPath_);
}

// The quarter row appends a second "--fim" after the year's one; it relies on the last occurrence
// winning, on the command line and in fillForm alike.
void TstScreenDemo::sameBytes_data() {
    const QStringList common = {"--empresa",       "01",         "--inicio",     "01/01/2025",
                                "--fim",           "31/12/2025", "--apuracao",   "31/12/2025",
                                "--contab-inicio", "01/01/2025", "--contab-fim", "31/12/2025",
                                "--info-inicio",   "01/01/2025", "--info-fim",   "31/12/2025",
                                "--cargo",         "Contador"};
    QTest::addColumn<QStringList>("args");
    QTest::newRow("year, defaults") << common;
    QTest::newRow("one quarter, identifiers, centralising")
        << (QStringList(common) << "--fim"
                                << "31/03/2025"
                                << "--centralizacao"
                                << "1"
                                << "--finalidade"
                                << "61"
                                << "--cpf"
                                << "529.982.247-25"
                                << "--cei"
                                << "123"
                                << "--nit"
                                << "456"
                                << "--suframa"
                                << "789");
}

void TstScreenDemo::sameBytes() {
    QFETCH(QStringList, args);
    // The last of a repeated option counts, as on the command line.
    QTemporaryDir out;
    const QString fromCli = out.filePath("cli.txt");
    const QString fromScreen = out.filePath("tela.txt");

    QString outText, errText;
    QTextStream cout(&outText), cerr(&errText);
    // The command line reads the database file directly; the screen below reaches the same file
    // through a LocalServer.
    QStringList cliArgs = args;
    cliArgs << "--banco" << dbPath_ << "--saida" << fromCli << "--silencioso";
    QCOMPARE(cli::runGerar(cliArgs, cout, cerr), int(cli::ExitOk));

    server::LocalServer local(dbPath_, "demo-screen");
    TfrmGerArqPrev form;
    setFormRemoteServer(form, &local);
    fillForm(form, args, fromScreen);
    suite::ScriptedPresenter presenter;
    form.sbtConfirma->click();
    QCOMPARE(presenter.texts().value(0), QString("Arquivo gerado com sucesso."));

    const QByteArray a = readAll(fromCli);
    const QByteArray b = readAll(fromScreen);
    // A missing file reads as empty, so without this floor two failed runs would compare equal.
    QVERIFY(a.size() > 1000);
    QVERIFY(a.endsWith("\r\n"));
    // Comparing sizes first gives a readable failure before the byte-for-byte check.
    QCOMPARE(b.size(), a.size());
    QVERIFY(a == b);
}

// No stand-in: the form connects at creation to the configured server, here
// the socket server on loopback, and the run calls it through NetGerArqPrev.
void TstScreenDemo::overTheFormsConnection() {
    ServerThread srv(dbPath_);
    QVERIFY(srv.port() > 0);
    // The configuration is global and the form reads it at creation, so it is switched to the
    // loopback server before the form exists and put back afterwards.
    const suite::Config saved = suite::config();
    suite::Config c = saved;
    c.unixSocket.clear();
    c.host = "127.0.0.1";
    c.port = srv.port();
    c.token.clear();
    c.timeoutMs = 30000;
    suite::setConfig(c);

    QTemporaryDir out;
    const QStringList args = {"--empresa", "01",         "--inicio",   "01/04/2025",
                              "--fim",     "30/06/2025", "--apuracao", "30/06/2025"};
    QString outText, errText;
    QTextStream cout(&outText), cerr(&errText);
    QCOMPARE(cli::runGerar(args + QStringList{"--banco", dbPath_, "--saida",
                                              out.filePath("cli.txt"), "--silencioso"},
                           cout, cerr),
             int(cli::ExitOk));
    {
        // The form lives in its own scope and is destroyed before the saved configuration is
        // restored and the files are compared.
        TfrmGerArqPrev form;
        QVERIFY(form.NetGerArqPrev.Connected());
        fillForm(form, args, out.filePath("tela.txt"));
        suite::ScriptedPresenter presenter;
        form.sbtConfirma->click();
        QCOMPARE(presenter.texts().value(0), QString("Arquivo gerado com sucesso."));
    }
    suite::setConfig(saved);
    const QByteArray a = readAll(out.filePath("cli.txt"));
    QVERIFY(a.size() > 1000);
    QVERIFY(a == readAll(out.filePath("tela.txt")));
}

// A server written to the module's method list alone answers the session
// calls as unknown methods: the screen and the command line still run,
// send exactly the module's calls in their order, say once that the read is
// not consistent, and write the same bytes as with the consistent read.
void TstScreenDemo::serverOfTheModuleMethodsAlone() {
    const QStringList args = {"--empresa", "01",         "--inicio",   "01/04/2025",
                              "--fim",     "30/06/2025", "--apuracao", "30/06/2025"};
    QTemporaryDir out;
    // Runs the command line against the given port; cerr is flushed so errText holds the whole
    // error output before the caller inspects it.
    auto viaCli = [&](int port, const QString& file, QString& errText) {
        QString outText;
        QTextStream cout(&outText), cerr(&errText);
        const int status =
            cli::runGerar(args + QStringList{"--servidor", QString("127.0.0.1:%1").arg(port),
                                             "--saida", out.filePath(file), "--silencioso"},
                          cout, cerr);
        cerr.flush();
        return status;
    };

    RequestLog full, bare;
    // Two servers on the same database: one records with the session calls answered, the other
    // answers them as unknown.
    ServerThread withRead(dbPath_, recording(full, true));
    ServerThread without(dbPath_, recording(bare, false));
    QVERIFY(withRead.port() > 0 && without.port() > 0);

    QString errFull, errBare;
    QVERIFY2(viaCli(withRead.port(), "consistente.txt", errFull) == cli::ExitOk,
             qPrintable(errFull));
    QVERIFY2(errFull.isEmpty(), qPrintable(errFull));
    const QStringList fullCalls = full.take();
    QVERIFY2(viaCli(without.port(), "cli.txt", errBare) == cli::ExitOk, qPrintable(errBare));
    // The warning must appear exactly once, not once per refused call.
    QCOMPARE(errBare.count("aviso: o servidor não oferece leitura consistente; lançamentos "
                           "gravados durante a geração podem não entrar\n"),
             1);
    const QStringList cliCalls = bare.take();

    QStringList screenCalls;
    {
        // The client configuration points at the server without session calls for as long as this
        // scope lasts, so the form created next connects there.
        const ClientConfigFor cfg(without.port());
        TfrmGerArqPrev form;
        fillForm(form, args, out.filePath("tela.txt"));
        suite::ScriptedPresenter presenter;
        // The screen gives the same notice as a Qt warning instead of a box; the test fails if it
        // is never emitted.
        QTest::ignoreMessage(QtWarningMsg, "o servidor não oferece leitura consistente; "
                                           "lançamentos gravados durante a geração podem não "
                                           "entrar");
        form.sbtConfirma->click();
        QCOMPARE(presenter.texts(), QStringList{"Arquivo gerado com sucesso."});
        screenCalls = bare.take();
    }

    // The file from the consistent read is the reference for both other runs.
    const QByteArray file = readAll(out.filePath("consistente.txt"));
    QVERIFY(file.size() > 1000);
    QVERIFY(readAll(out.filePath("cli.txt")) == file);
    QVERIFY(readAll(out.filePath("tela.txt")) == file);

    // The refused session call, then the module's calls alone; with the
    // read, the same calls between its two session calls.
    QCOMPARE(cliCalls.value(0), QString("BeginReadSnapshot()"));
    // Drops the refused BeginReadSnapshot, leaving only the module's calls.
    const QStringList module = cliCalls.mid(1);
    // The expected sequence is built from the file's own I150 and I200 line counts, so it holds
    // for whatever the demo data contains.
    QCOMPARE(namesOf(module), moduleCalls(linesOf(file, "I150"), linesOf(file, "I200")));
    QCOMPARE(module.front(), QString("getsaldmens(01, 01/04/2025, 30/06/2025)"));
    QCOMPARE(module.back(), QString("GetSaldAntEnc(01, T, T, 30/06/2025)"));
    QCOMPARE(screenCalls, cliCalls);
    QCOMPARE(fullCalls,
             QStringList{"BeginReadSnapshot()"} + module + QStringList{"EndReadSnapshot()"});
}

// With session calls the failed run still ends its read; without them only the refused Begin and
// the first fetch reach the server.
void TstScreenDemo::unknownCompanyThroughAServer_data() {
    QTest::addColumn<bool>("sessionCalls");
    QTest::addColumn<QStringList>("calls");
    const QString first = "getsaldmens(02, 01/01/2025, 31/12/2025)";
    QTest::newRow("consistent read")
        << true << QStringList{"BeginReadSnapshot()", first, "EndReadSnapshot()"};
    QTest::newRow("module methods alone") << false << QStringList{"BeginReadSnapshot()", first};
}

// The company is judged by the run's first fetch, not by a call of its own.
void TstScreenDemo::unknownCompanyThroughAServer() {
    QFETCH(bool, sessionCalls);
    QFETCH(QStringList, calls);
    RequestLog got;
    ServerThread srv(dbPath_, recording(got, sessionCalls));
    QTemporaryDir out;
    QString outText, errText;
    QTextStream cout(&outText), cerr(&errText);
    const int status =
        cli::runGerar({"--empresa", "02", "--inicio", "01/01/2025", "--fim", "31/12/2025",
                       "--apuracao", "31/12/2025", "--servidor",
                       QString("127.0.0.1:%1").arg(srv.port()), "--saida", out.filePath("a.txt")},
                      cout, cerr);
    cerr.flush();
    // ExitCheck, not a server error: the first fetch's empty answer is what marks the company as
    // unknown.
    QVERIFY2(status == cli::ExitCheck, qPrintable(errText));
    QVERIFY2(errText.contains("empresa \"02\" não cadastrada"), qPrintable(errText));
    QCOMPARE(got.take(), calls);
    // Nothing is left in the output folder, neither the file nor a temporary one.
    QVERIFY(QDir(out.path()).isEmpty());
}

QTEST_MAIN(TstScreenDemo)
#include "tst_screen_demo.moc"
