// The reader and the content checks together, on the hand-written book and
// on generated ones: what one writes, the other must read clean.
#include "importer/bookchecks.h"
#include "importer/ecdreader.h"
#include "tests/ecdbooks/ecdbookwriter.h"
#include <QTemporaryDir>
#include <QtTest>

using namespace importer;
using namespace ecdtest;

namespace {
// Joins every finding as "file:line:field text", one per line, so a failing QVERIFY2 prints the
// whole list; with no findings it gives an empty string.
QString findingsText(const BookChecks& c) {
    QStringList out;
    for (const Finding& f : c.findings())
        out << QStringLiteral("%1:%2:%3 %4")
                   .arg(f.place.file)
                   .arg(f.place.line)
                   .arg(f.place.field)
                   .arg(f.text);
    return out.join(QLatin1Char('\n'));
}
} // namespace

class TestPipeline : public QObject {
    Q_OBJECT
private slots:
    // The path is built from GERARQPREV_SOURCE_DIR, which must name the source tree, or the path
    // starts at the filesystem root. This book must give no findings at all, not even ones short
    // of errors, and its encoding must be detected as ISO-8859-1.
    void handWrittenBookReadsClean() {
        const QString path =
            qEnvironmentVariable("GERARQPREV_SOURCE_DIR") + "/tests/importer/books/minimal.txt";
        EcdReader reader(path);
        BookChecks checks;
        reader.read(checks);
        QVERIFY2(checks.findings().isEmpty(), qPrintable(findingsText(checks)));
        QCOMPARE(reader.encodingName(), QStringLiteral("ISO-8859-1"));
    }

    void generatedBooksReadClean_data() {
        // 12 gives one book for the year; 6 gives two half-year books.
        QTest::addColumn<int>("months"); // per book
        QTest::newRow("a year in one book") << 12;
        QTest::newRow("a year in two half-year books") << 6;
    }
    // Unlike the hand-written book, a generated one may carry findings that are not errors. The
    // writer must produce 12 / months books, e.g. 12 / 6 = 2, and the reader must see each as kind
    // "G".
    void generatedBooksReadClean() {
        QFETCH(int, months);
        LedgerPlan plan;
        plan.postings = 3000;
        plan.analyticAccounts = 80;
        EcdLedger ledger(plan);
        // The directory and the books in it are removed when dir goes out of scope, after the loop
        // has read them all.
        QTemporaryDir dir;
        const QStringList books = ledger.writeSplit(dir.path(), QStringLiteral("livro"), months);
        QCOMPARE(books.size(), 12 / months);
        for (const QString& book : books) {
            EcdReader reader(book);
            BookChecks checks;
            reader.read(checks);
            QVERIFY2(!checks.hasErrors(), qPrintable(findingsText(checks)));
            QCOMPARE(checks.kind(), QStringLiteral("G"));
        }
    }
};

QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
