// The command line's importar and cadastro: statuses, and that a refused or
// simulated import leaves the database as it was.
#include "cli/gerar.h"
#include "cli/importar.h"
#include "server/socketserver.h"
#include "suite/core/config.h"
#include "tests/ecdbooks/ecdbookwriter.h"
#include <QBuffer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Empty when GERARQPREV_SOURCE_DIR is unset or the file is missing. The write() > 0 checks in the
// tests then fail instead of importing nothing.
QByteArray minimalBook() {
    QFile f(qEnvironmentVariable("GERARQPREV_SOURCE_DIR") + "/tests/importer/books/minimal.txt");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Result {
    int status;
    QString out, err;
};

Result run(const QStringList& args) {
    Result r;
    QTextStream out(&r.out), err(&r.err);
    r.status = cli::runMain(args, out, err);
    out.flush();
    err.flush();
    return r;
}

// Rows of a table, through a connection of the test's own.
int rows(const QString& dbPath, const QString& table) {
    // -1 when the database cannot be opened or the query fails. The inner block ends the handle
    // and query before the connection named "count" is removed.
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "count");
        db.setDatabaseName(dbPath);
        if (db.open()) {
            QSqlQuery q(db);
            // The table names are the test's own constants.
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return n;
}

// Imports books into a new database and generates the year's file from it.
struct Imported {
    Result import;
    QByteArray file; // empty when the import or the generation failed
};

// When the import fails, returns early with an empty file. When generation fails, its output is
// appended to import.err, so a caller printing the import's messages also sees why.
Imported importAndGenerate(const QString& db, const QStringList& books) {
    Imported r;
    r.import = run(QStringList{"importar", "ecd", "--empresa", "01", "--banco", db} + books);
    if (r.import.status != cli::ExitOk)
        return r;
    const QString dest = db + QStringLiteral(".manad.txt");
    const Result g =
        run({"gerar", "--banco", db, "--saida", dest, "--empresa", "01", "--inicio", "01/01/2025",
             "--fim", "31/12/2025", "--apuracao", "31/12/2025", "--silencioso"});
    QFile f(dest);
    if (g.status == 0 && f.open(QIODevice::ReadOnly))
        r.file = f.readAll();
    else
        r.import.err += g.out + g.err;
    return r;
}

ecdtest::LedgerPlan smallYear() {
    ecdtest::LedgerPlan plan;
    plan.postings = 300;
    plan.analyticAccounts = 25;
    return plan;
}

// For example, months(1, 4) gives 01/01/2025 to 30/04/2025 with order "1"; the last day comes from
// daysInMonth of that month's first day.
ecdtest::BookPart months(int first, int last) {
    ecdtest::BookPart part;
    part.start = QDate(2025, first, 1);
    part.end = QDate(2025, last, QDate(2025, last, 1).daysInMonth());
    part.order = QString::number(first);
    return part;
}

} // namespace

class TstImportar : public QObject {
    Q_OBJECT
private slots:
    void statuses_data();
    void statuses();
    void cadastroFillsWhatTheBooksLack();
    void booksThatDoNotFollowOneAnother_data();
    void booksThatDoNotFollowOneAnother();
    void booksAsOtherProgramsWriteThem_data();
    void booksAsOtherProgramsWriteThem();
    void characterOutsideTheBmp();
    void twoChartsInTwoBasesThroughOneServer();
    void throughTheServerAsHere_data();
    void throughTheServerAsHere();
    void throughTheServerIntoANewBase();
};

void TstImportar::statuses_data() {
    QTest::addColumn<QStringList>("args"); // BOOK, OTHER and DB are put in place
    QTest::addColumn<QByteArray>("other"); // a second book's content
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("companies"); // after the run
    const QByteArray book = minimalBook();
    // Only this I155's closing balance changes, from 1500,00 to 1600,00. The postings are
    // untouched, so the balance no longer agrees with them.
    QByteArray wrongBalance = book;
    wrongBalance.replace("|I155|1.01.01.001.0000000001||10000,00|D|1500,00|",
                         "|I155|1.01.01.001.0000000001||10000,00|D|1600,00|");
    QByteArray otherCompany = book;
    // The CNPJ field is swapped, so the two books name different companies.
    otherCompany.replace("|11222333000181|", "|11444777000161|");
    const QStringList base{"importar", "ecd", "--empresa", "7", "--banco", "DB"};
    QTest::newRow("a book imported") << base + QStringList{"BOOK"} << QByteArray()
                                     << int(cli::ExitOk) << "Importação concluída" << 1;
    // Importing the same book twice must still leave one company.
    QTest::newRow("the same book twice") << base + QStringList{"BOOK", "BOOK"} << QByteArray()
                                         << int(cli::ExitOk) << "Importação concluída" << 1;
    QTest::newRow("a simulation changes nothing")
        << base + QStringList{"--simular", "BOOK"} << QByteArray() << int(cli::ExitOk)
        << "nada foi alterado" << 0;
    QTest::newRow("an I155 that disagrees with its postings")
        << base + QStringList{"OTHER"} << wrongBalance << int(cli::ExitCheck) << "I155" << 0;
    QTest::newRow("two companies' books") << base + QStringList{"BOOK", "OTHER"} << otherCompany
                                          << int(cli::ExitCheck) << "uma empresa de cada vez" << 0;
    // -1 skips the table checks, because a usage error may leave no database to count.
    QTest::newRow("no source format")
        << QStringList{"importar", "--empresa", "7", "BOOK"} << QByteArray() << int(cli::ExitUsage)
        << "importar ecd" << -1;
    QTest::newRow("no files") << base << QByteArray() << int(cli::ExitUsage)
                              << "informe os arquivos" << -1;
    QTest::newRow("a missing file") << base + QStringList{"nenhum.txt"} << QByteArray()
                                    << int(cli::ExitUsage) << "nenhum.txt" << -1;
    QTest::newRow("no company") << QStringList{"importar", "ecd", "--banco", "DB", "BOOK"}
                                << QByteArray() << int(cli::ExitUsage) << "--empresa" << -1;
    QTest::newRow("company of three characters")
        << QStringList{"importar", "ecd", "--empresa", "007", "--banco", "DB", "BOOK"}
        << QByteArray() << int(cli::ExitUsage) << "--empresa" << -1;
}

void TstImportar::statuses() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, other);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(int, companies);
    QTemporaryDir tmp;
    // The second book is always written, empty unless the row supplies content; only rows naming
    // OTHER pass it.
    QFile book(tmp.filePath("livro.txt")), second(tmp.filePath("outro.txt"));
    QVERIFY(book.open(QIODevice::WriteOnly) && book.write(minimalBook()) > 0);
    book.close();
    QVERIFY(second.open(QIODevice::WriteOnly));
    second.write(other);
    second.close();
    const QString db = tmp.filePath("livros.db");
    // Anchored patterns replace only whole placeholder arguments.
    args.replaceInStrings(QRegularExpression("^BOOK$"), book.fileName());
    args.replaceInStrings(QRegularExpression("^OTHER$"), second.fileName());
    args.replaceInStrings(QRegularExpression("^DB$"), db);
    const Result r = run(args);
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
    if (companies >= 0)
        QCOMPARE(rows(db, "EMPRESA"), companies);
    // A refused or simulated import must also leave no postings.
    if (companies == 0)
        QCOMPARE(rows(db, "LANCCONT"), 0);
}

// cadastro fails before the company exists. After the import, a supplier CNPJ without a supplier
// name and an escritório CNPJ the check refuses both fail and leave TECEMPR empty. A full setting
// then succeeds, and the listing shows CNPJs as digits only, for example "11.222.333/0001-81" as
// "11222333000181".
void TstImportar::cadastroFillsWhatTheBooksLack() {
    QTemporaryDir tmp;
    const QString db = tmp.filePath("livros.db");
    QFile book(tmp.filePath("livro.txt"));
    QVERIFY(book.open(QIODevice::WriteOnly) && book.write(minimalBook()) > 0);
    book.close();
    QCOMPARE(run({"cadastro", "--empresa", "7", "--banco", db}).status, int(cli::ExitCheck));
    QCOMPARE(run({"importar", "ecd", "--empresa", "7", "--banco", db, book.fileName()}).status,
             int(cli::ExitOk));
    // A new supplier needs its name; a bad CNPJ is refused; nothing is kept.
    QCOMPARE(
        run({"cadastro", "--empresa", "7", "--banco", db, "--tecnologia-cnpj", "11222333000181"})
            .status,
        int(cli::ExitCheck));
    QCOMPARE(
        run({"cadastro", "--empresa", "7", "--banco", db, "--escritorio-cnpj", "11222333000100"})
            .status,
        int(cli::ExitCheck));
    QCOMPARE(rows(db, "TECEMPR"), 0);
    const Result set = run({"cadastro", "--empresa", "7", "--banco", db, "--tecnologia-nome",
                            "Sistemas Contábeis Ltda", "--tecnologia-cnpj", "11.222.333/0001-81",
                            "--escritorio-cnpj", "11444777000161", "--cep", "01001-000"});
    QVERIFY2(set.status == cli::ExitOk, qPrintable(set.err));
    const Result shown = run({"cadastro", "--empresa", "7", "--banco", db});
    QCOMPARE(shown.status, int(cli::ExitOk));
    QVERIFY(
        shown.out.contains("Fornecedor do sistema (--tecnologia-nome): Sistemas Contábeis Ltda"));
    QVERIFY(shown.out.contains("CNPJ do fornecedor (--tecnologia-cnpj): 11222333000181"));
    QVERIFY(shown.out.contains("CNPJ do escritório (--escritorio-cnpj): 11444777000161"));
    QVERIFY(shown.out.contains("CEP (--cep): 01001-000"));
    // The accountant's name from the book is kept.
    QVERIFY(shown.out.contains("Nome do contador (--contador-nome): MARIA"));
}

void TstImportar::booksThatDoNotFollowOneAnother_data() {
    QTest::addColumn<QList<int>>("books"); // first and last month of each
    QTest::addColumn<QString>("message");
    // The books are given out of order, as 9–12, 1–4 and 6–8, yet the message names the gap
    // between April and June. The check therefore works on periods, not on argument order.
    QTest::newRow("a month missing")
        << QList<int>{9, 12, 1, 4, 6, 8}
        << "falta o livro de 01/05/2025 a 31/05/2025: livro-01-04.txt termina em 30/04/2025 e "
           "livro-06-08.txt começa em 01/06/2025";
    QTest::newRow("a month inside the year's book")
        << QList<int>{3, 3, 1, 12}
        << "os períodos de livro-01-12.txt (01/01/2025 a 31/12/2025) e de livro-03-03.txt "
           "(01/03/2025 a 31/03/2025) se sobrepõem";
}

void TstImportar::booksThatDoNotFollowOneAnother() {
    QFETCH(QList<int>, books);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    const ecdtest::EcdLedger ledger(smallYear());
    QStringList files;
    // Pairs are read two at a time, and file names are zero-padded, for example livro-09-12.txt.
    for (qsizetype i = 0; i < books.size(); i += 2) {
        files << tmp.filePath(QStringLiteral("livro-%1-%2.txt")
                                  .arg(books[i], 2, 10, QLatin1Char('0'))
                                  .arg(books[i + 1], 2, 10, QLatin1Char('0')));
        ledger.write(files.back(), months(books[i], books[i + 1]));
    }
    const QString db = tmp.filePath("livros.db");
    // Both the real import and --simular must refuse, and neither may leave postings.
    for (const QString& mode : {QString(), QStringLiteral("--simular")}) {
        const Result r = run(QStringList{"importar", "ecd", "--empresa", "01", "--banco", db} +
                             (mode.isEmpty() ? QStringList() : QStringList{mode}) + files);
        QVERIFY2(r.status == cli::ExitCheck, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(message), qPrintable(r.out));
        QCOMPARE(rows(db, "LANCCONT"), 0);
    }
}

void TstImportar::booksAsOtherProgramsWriteThem_data() {
    using ecdtest::BookPart;
    QTest::addColumn<int>("lineEnd");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("afterEnd");
    QTest::addColumn<QString>("refusal"); // empty: imports like the plain book
    // A signature is binary: line ends followed by "|" happen in it.
    const QByteArray signature =
        QByteArrayLiteral("\x30\x82\x1F\x0A\x06\x09\n|\x2A\x86\r\n|\x48\xF7\x0D\x01"
                          "\n|9900|\x07\x02\xA0\r\n|I200|\xFF\x00\x31\x0B\n");
    QTest::newRow("ISO 8859-1, LF")
        << int(ecdtest::BookPart::LineEnd::Lf) << false << QByteArray() << "";
    QTest::newRow("UTF-8, LF") << int(ecdtest::BookPart::LineEnd::Lf) << true << QByteArray() << "";
    QTest::newRow("CR alone") << int(ecdtest::BookPart::LineEnd::Cr) << false << QByteArray() << "";
    QTest::newRow("signed, CR LF")
        << int(ecdtest::BookPart::LineEnd::CrLf) << false << signature << "";
    QTest::newRow("signed, UTF-8 and LF")
        << int(ecdtest::BookPart::LineEnd::Lf) << true << signature << "";
    // "GLUED" is a marker that the test replaces with a whole second book written after the first.
    QTest::newRow("a second book glued after the 9999")
        << int(ecdtest::BookPart::LineEnd::CrLf) << false << QByteArray("GLUED")
        << "há outro livro";
}

void TstImportar::booksAsOtherProgramsWriteThem() {
    QFETCH(int, lineEnd);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, afterEnd);
    QFETCH(QString, refusal);
    QTemporaryDir tmp;
    const ecdtest::EcdLedger ledger(smallYear());
    // static keeps the plain book's output across rows, so its import and generation run once. If
    // that first attempt fails, plainFile stays empty and the next row tries again.
    static QByteArray plainFile; // the plain book's file, made once
    if (plainFile.isEmpty()) {
        const QString plain = tmp.filePath("plano.txt");
        ledger.write(plain);
        const Imported p = importAndGenerate(tmp.filePath("plano.db"), {plain});
        QVERIFY2(!p.file.isEmpty(), qPrintable(p.import.out + p.import.err));
        plainFile = p.file;
    }
    ecdtest::BookPart part;
    part.lineEnd = ecdtest::BookPart::LineEnd(lineEnd);
    part.utf8 = utf8;
    part.afterEnd = afterEnd;
    if (afterEnd == "GLUED") {
        QBuffer second;
        second.open(QIODevice::WriteOnly);
        ledger.write(second);
        part.afterEnd = second.data();
    }
    const QString book = tmp.filePath("livro.txt");
    ledger.write(book, part);
    const Imported r = importAndGenerate(tmp.filePath("livros.db"), {book});
    if (!refusal.isEmpty()) {
        QVERIFY2(r.import.status == cli::ExitCheck, qPrintable(r.import.out));
        QVERIFY2(r.import.out.contains(refusal), qPrintable(r.import.out));
        return;
    }
    QVERIFY2(!r.file.isEmpty(), qPrintable(r.import.out + r.import.err));
    QVERIFY2(!r.import.out.contains("erro:"), qPrintable(r.import.out));
    // Every accepted variant must give exactly the plain book's output.
    QVERIFY(r.file == plainFile);
}

// U+1F642 lies outside the BMP, so a QString holds it as two UTF-16 units. The warning must name
// the code point, not the high half U+D83D, and the file must carry a single "?" for it.
void TstImportar::characterOutsideTheBmp() {
    QTemporaryDir tmp;
    ecdtest::LedgerPlan plan = smallYear();
    plan.firstEntryHistory = QStringLiteral("Pix recebido \U0001F642 conforme extrato");
    ecdtest::BookPart part;
    part.utf8 = true;
    const QString book = tmp.filePath("livro.txt");
    ecdtest::EcdLedger(plan).write(book, part);
    const Imported r = importAndGenerate(tmp.filePath("livros.db"), {book});
    QVERIFY2(!r.file.isEmpty(), qPrintable(r.import.out + r.import.err));
    // The warning names the character once, not its two UTF-16 halves.
    QVERIFY2(r.import.out.contains(QStringLiteral("(U+1F642 \"\U0001F642\")")),
             qPrintable(r.import.out));
    QVERIFY2(!r.import.out.contains(QStringLiteral("U+D83D")), qPrintable(r.import.out));
    // One character, one "?".
    QVERIFY2(r.file.contains("Pix recebido ? conforme extrato"), r.file.left(2000).constData());
    QVERIFY(!r.file.contains("Pix recebido ??"));
}

// An office's path: two client companies whose charts conflict, each in a
// base of its own, generated through one server; each file the one its own
// database gives alone.
void TstImportar::twoChartsInTwoBasesThroughOneServer() {
    QTemporaryDir dir;
    // The configuration is replaced so bases and the default database live in the temporary
    // directory, and it is restored at the end.
    const suite::Config saved = suite::config();
    suite::Config c = saved;
    c.bases = dir.filePath("bases");
    c.database = dir.filePath("padrao.db");
    suite::setConfig(c);
    ecdtest::LedgerPlan a = smallYear();
    ecdtest::LedgerPlan b = smallYear();
    // A different seed, CNPJ, name and account prefix make B's output tell apart from A's.
    b.seed = 7;
    b.company.cnpj = "11444777000161";
    b.company.name = "Outra Cliente Ltda.";
    b.accountNamePrefix = "Cliente B: ";
    ecdtest::EcdLedger(a).write(dir.filePath("a.txt"));
    ecdtest::EcdLedger(b).write(dir.filePath("b.txt"));
    {
        // In B's chart the first analytic asset account is a liability: the
        // same code as A's with another nature, which one base cannot hold.
        QFile f(dir.filePath("b.txt"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray book = f.readAll();
        // Finds the first "|01|A|" and checks that it lies on an I050 line: the last "|I050|"
        // before it must come after the last newline before it.
        const qsizetype at = book.indexOf("|01|A|");
        QVERIFY(at > 0 && book.lastIndexOf("|I050|", at) > book.lastIndexOf('\n', at) - 1);
        book.replace(at, 6, "|02|A|");
        // The replacement keeps the length, and the file is truncated and rewritten from the
        // start.
        f.resize(0);
        f.seek(0);
        f.write(book);
    }

    Result r =
        run({"importar", "ecd", "--empresa", "05", "--base", "cliente-a", dir.filePath("a.txt")});
    QVERIFY2(r.status == cli::ExitOk, qPrintable(r.err));
    // B's chart conflicts with A's in cliente-a, so the import is refused with a hint to use
    // --base NOME. Into cliente-b it succeeds.
    r = run({"importar", "ecd", "--empresa", "06", "--base", "cliente-a", dir.filePath("b.txt")});
    QCOMPARE(r.status, int(cli::ExitCheck));
    QVERIFY2((r.out + r.err).contains("--base NOME"), qPrintable(r.out + r.err));
    r = run({"importar", "ecd", "--empresa", "06", "--base", "cliente-b", dir.filePath("b.txt")});
    QVERIFY2(r.status == cli::ExitOk, qPrintable(r.err));
    r = run({"cadastro", "--empresa", "06", "--base", "cliente-b", "--cep", "01001000"});
    QVERIFY2(r.status == cli::ExitOk, qPrintable(r.err));
    // The listing shows each base followed by its companies, indented.
    r = run({"bases"});
    QVERIFY2(r.out.contains("base cliente-a\n  05") && r.out.contains("base cliente-b\n  06"),
             qPrintable(r.out));

    server::SocketServerOptions o;
    o.databaseUrl = c.database;
    o.bases = c.bases;
    o.port = 0;
    server::SocketServer srv(o);
    QString why;
    QVERIFY2(srv.start(why), qPrintable(why));
    const QStringList period = {"--inicio",   "01/01/2025", "--fim",       "31/12/2025",
                                "--apuracao", "31/12/2025", "--silencioso"};
    // Each base's file through the shared server must match the one generated from that base's
    // database directly, and only B's file carries B's account prefix.
    for (const auto& [base, company] :
         {std::pair{"cliente-a", "05"}, std::pair{"cliente-b", "06"}}) {
        const QString viaServer = dir.filePath(QString(base) + "-servidor.txt");
        const QString alone = dir.filePath(QString(base) + "-sozinha.txt");
        r = run(QStringList{"gerar", "--servidor", QString("127.0.0.1:%1").arg(srv.port()),
                            "--base", base, "--empresa", company, "--saida", viaServer} +
                period);
        QVERIFY2(r.status == cli::ExitOk, qPrintable(r.err));
        r = run(QStringList{"gerar", "--banco", dir.filePath(QString("bases/%1.db").arg(base)),
                            "--empresa", company, "--saida", alone} +
                period);
        QVERIFY2(r.status == cli::ExitOk, qPrintable(r.err));
        QFile s(viaServer), l(alone);
        QVERIFY(s.open(QIODevice::ReadOnly) && l.open(QIODevice::ReadOnly));
        const QByteArray bytes = s.readAll();
        QVERIFY(bytes.contains("|05|") || bytes.contains("|06|") || bytes.size() > 1000);
        QVERIFY(bytes == l.readAll());
        QCOMPARE(bytes.contains("Cliente B: "), QString(base) == "cliente-b");
    }
    // A name that is not plain is refused before anything is made.
    r = run({"importar", "ecd", "--empresa", "07", "--base", "../fora", dir.filePath("a.txt")});
    QCOMPARE(r.status, int(cli::ExitUsage));
    QVERIFY(!QFile::exists(dir.filePath("fora.db")));
    suite::setConfig(saved);
}

void TstImportar::throughTheServerAsHere_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<int>("status");
    const QByteArray book = minimalBook();
    QByteArray wrongBalance = book;
    wrongBalance.replace("|I155|1.01.01.001.0000000001||10000,00|D|1500,00|",
                         "|I155|1.01.01.001.0000000001||10000,00|D|1600,00|");
    QTest::newRow("imported") << QStringList() << book << int(cli::ExitOk);
    QTest::newRow("simulated") << QStringList{"--simular"} << book << int(cli::ExitOk);
    QTest::newRow("refused") << QStringList() << wrongBalance << int(cli::ExitCheck);
}

// --servidor: the same report, sentence and status as the import here.
void TstImportar::throughTheServerAsHere() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, book);
    QFETCH(int, status);
    QTemporaryDir tmp;
    const QString file = tmp.filePath("livro.txt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(book) > 0);
    f.close();
    // The local import runs first, so its exact output is what the server path must reproduce.
    const Result here = run(
        QStringList{"importar", "ecd", "--empresa", "7", "--banco", tmp.filePath("aqui.db"), file} +
        options);
    server::SocketServerOptions o;
    o.databaseUrl = tmp.filePath("servidor.db");
    o.port = 0;
    server::SocketServer srv(o);
    QString why;
    QVERIFY2(srv.start(why), qPrintable(why));
    const Result there =
        run(QStringList{"importar", "ecd", "--empresa", "7", "--servidor",
                        QStringLiteral("127.0.0.1:%1").arg(srv.port()), "--token", "", file} +
            options);
    QVERIFY2(here.status == status, qPrintable(here.out + here.err));
    QVERIFY2(there.status == status, qPrintable(there.out + there.err));
    QCOMPARE(there.out, here.out);
    // The server's database and the local one must end with the same number of PARTLANC rows for
    // imported, simulated and refused books alike.
    QCOMPARE(rows(o.databaseUrl, "PARTLANC"), rows(tmp.filePath("aqui.db"), "PARTLANC"));
    // Through a server --banco has no place.
    const Result both = run({"importar", "ecd", "--empresa", "7", "--servidor", "127.0.0.1:1",
                             "--banco", o.databaseUrl, file});
    QCOMPARE(both.status, int(cli::ExitUsage));
}

// --servidor with --base: the base is made on the server when it has none
// of that name, as --base does here; a name it refuses changes nothing.
void TstImportar::throughTheServerIntoANewBase() {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("livro.txt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(minimalBook()) > 0);
    f.close();
    server::SocketServerOptions o;
    o.databaseUrl = tmp.filePath("padrao.db");
    o.bases = tmp.filePath("bases");
    o.port = 0;
    server::SocketServer srv(o);
    QString why;
    QVERIFY2(srv.start(why), qPrintable(why));
    const QStringList to{"importar",   "ecd",
                         "--empresa",  "7",
                         "--servidor", QStringLiteral("127.0.0.1:%1").arg(srv.port()),
                         "--token",    ""};
    // The name is taken in lower case: the message and the database file both use cliente-novo.
    const Result made = run(to + QStringList{"--base", "Cliente-Novo", file});
    QVERIFY2(made.status == cli::ExitOk, qPrintable(made.out + made.err));
    QVERIFY(made.err.contains("base cliente-novo criada no servidor"));
    QVERIFY(rows(tmp.filePath("bases/cliente-novo.db"), "PARTLANC") > 0);
    const Result again = run(to + QStringList{"--base", "cliente-novo", "--simular", file});
    // The base already exists on the second run, so no creation is reported.
    QVERIFY(!again.err.contains("criada"));
    // A base name with a path part is refused as a usage error, and no fora.db is created beside
    // the temporary directory's files.
    const Result bad = run(to + QStringList{"--base", "../fora", file});
    QCOMPARE(bad.status, int(cli::ExitUsage));
    QVERIFY(!QFile::exists(tmp.filePath("fora.db")));
}

QTEST_GUILESS_MAIN(TstImportar)
#include "tst_importar.moc"
