// The command line over the in-process server: `demo` makes the database and
// writes the demo company's file; `gerar --banco` checks the company in it.
#include "cli/gerar.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Result {
    int status;
    QString out, err;
};

// Goes through runMain, so the command word such as "demo" or "gerar" is dispatched as on the real
// command line.
Result run(const QStringList& args) {
    Result r;
    QTextStream out(&r.out), err(&r.err);
    r.status = cli::runMain(args, out, err);
    out.flush();
    err.flush();
    return r;
}

// Returns an empty array when the file cannot be opened, so the isEmpty checks also catch a
// missing file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TstDemo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void demoWritesTheYear();
    void demoAgainGivesTheSameBytes();
    void demoTakesTheLedgerSize();
    void gerar_data();
    void gerar();

private:
    QTemporaryDir dir_;
    QString oldCwd_;
    QString db_;
};

// The current directory is moved into the temporary directory because demo writes
// MANAD_01_2025.txt there, as demoWritesTheYear expects. db_ lies in a subdirectory that does not
// exist yet.
void TstDemo::initTestCase() {
    QVERIFY(dir_.isValid());
    oldCwd_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    db_ = dir_.filePath("dados/demo.db");
}

void TstDemo::cleanupTestCase() {
    QDir::setCurrent(oldCwd_);
}

// Runs first, as QtTest runs slots in declaration order. The later slots use the database and file
// made here.
void TstDemo::demoWritesTheYear() {
    const Result r = run({"demo", "--banco", db_});
    QVERIFY2(r.status == cli::ExitOk, qPrintable(r.err));
    QVERIFY(QFile::exists(db_));
    const QString path = dir_.filePath("MANAD_01_2025.txt");
    QVERIFY2(r.out.contains(path + "\n"), qPrintable(r.out));

    const QByteArray file = readAll(path);
    // chopped(2) drops the final CRLF, so every piece but the last keeps its '\r'. For
    // "0000|a\r\n9999|2\r\n" there are 2 pieces and 2 CRLFs, which shows that every line, the last
    // included, ends in CRLF.
    const QList<QByteArray> lines = file.chopped(2).split('\n');
    QCOMPARE(file.count("\r\n"), lines.size());
    QVERIFY(file.startsWith("0000|"));
    // The last piece has no '\r', so it compares directly with "9999|" followed by the total line
    // count.
    QCOMPARE(lines.last(), "9999|" + QByteArray::number(lines.size()));
    // The printed counts are the file's.
    const QRegularExpression i200(QStringLiteral("\\n  I200 (\\d+)\\n"));
    const auto m = i200.match(r.out);
    QVERIFY2(m.hasMatch(), qPrintable(r.out));
    // Counting "\r\nI200|" matches only records at the start of a line.
    QCOMPARE(m.captured(1).toInt(), int(file.count("\r\nI200|")));
    QVERIFY(m.captured(1).toInt() > 100);
    QVERIFY(r.out.contains("linhas: " + QString::number(lines.size())));
}

void TstDemo::demoAgainGivesTheSameBytes() {
    const QString path = dir_.filePath("MANAD_01_2025.txt");
    const QByteArray first = readAll(path);
    QVERIFY(!first.isEmpty());
    const Result r = run({"demo", "--banco", db_, "--silencioso"});
    QVERIFY2(r.status == cli::ExitOk, qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // Running again over the same database must reproduce the file byte for byte.
    QVERIFY(readAll(path) == first);
}

// --lancamentos as gerarqprev-server demo takes it: a larger ledger, or a
// refusal before anything is made.
void TstDemo::demoTakesTheLedgerSize() {
    // A separate database path, so the refusals can show that nothing was created. The successful
    // run then overwrites MANAD_01_2025.txt in the current directory, which is why the small file
    // is read before it.
    const QString other = dir_.filePath("outro/demo.db");
    for (const char* bad : {"-1", "muitos"}) {
        const Result r = run({"demo", "--banco", other, "--lancamentos", bad, "--silencioso"});
        QCOMPARE(r.status, int(cli::ExitUsage));
        QVERIFY(r.err.contains("--lancamentos"));
        QVERIFY(!QFile::exists(other));
    }
    const QByteArray small = readAll(dir_.filePath("MANAD_01_2025.txt"));
    const Result r = run({"demo", "--banco", other, "--lancamentos", "6000", "--silencioso"});
    QVERIFY2(r.status == cli::ExitOk, qPrintable(r.err));
    QVERIFY(readAll(dir_.filePath("MANAD_01_2025.txt")).count("\r\nI200|") >
            small.count("\r\nI200|"));
}

void TstDemo::gerar_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("demo company") << "01" << int(cli::ExitOk) << "Arquivo gerado com sucesso.";
    QTest::newRow("company not in the database")
        << "09" << int(cli::ExitCheck) << "Empresa não cadastrada.";
}

void TstDemo::gerar() {
    QFETCH(QString, company);
    QFETCH(int, status);
    QFETCH(QString, message);
    QVERIFY(QFile::exists(db_));
    // One destination per company, so each row's output does not depend on another row.
    const QString dest = dir_.filePath("gerar-" + company + ".txt");
    const Result r =
        run({"gerar", "--banco", db_, "--saida", dest, "--empresa", company, "--inicio",
             "01/03/2025", "--fim", "31/03/2025", "--apuracao", "31/03/2025"});
    QVERIFY2(r.status == status, qPrintable(r.err));
    QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
    QCOMPARE(QFile::exists(dest), status == cli::ExitOk);
}

QTEST_GUILESS_MAIN(TstDemo)
#include "tst_demo.moc"
