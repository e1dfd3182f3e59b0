// The order in which the books of one import are read: by period, whatever
// the order given, with substitutes, copies, gaps, overlaps and other
// companies' books sorted out before any book is read.
#include "importer/bookorder.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace importer;

namespace {

// CNPJ of every test book not marked "x". The 0000 line built by opening() spells the same digits
// out, and openingInAnyForm compares what readOpening reads against this constant, so both must
// change together.
const QString kCnpj = QStringLiteral("11222333000181");

// "name:first-last[:s][:x]": months of 2025, s a substitute, x another
// company; "name:?" a book whose 0000 could not be read.
QList<BookOpening> books(const QString& described) {
    // The description is split on spaces into books and each book on colons: parts[0] is the name,
    // parts[1] the months, and any later parts are flags.
    QList<BookOpening> out;
    for (const QString& one : described.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = one.split(u':');
        BookOpening b;
        // Only the base name of this path comes back through names(), so the name in the
        // description is also the name the rows expect to see read.
        b.file = QStringLiteral("/livros/%1.txt").arg(parts[0]);
        // A "?" leaves start and end as default QDates, so the book has no period; the last
        // orders_data row relies on that.
        if (parts[1] != u'?') {
            const QStringList months = parts[1].split(u'-');
            b.start = QDate(2025, months[0].toInt(), 1);
            // With no "-", value(1, …) falls back to the first month, so "4" is April alone. "1-6"
            // gives 01/01/2025 to 30/06/2025, and "2" ends on the 28th because daysInMonth() is
            // taken in 2025.
            const QDate last(2025, months.value(1, months[0]).toInt(), 1);
            b.end = QDate(2025, last.month(), last.daysInMonth());
        }
        // contains() looks at every part, so "x" and "s" may come in either order after the
        // months.
        b.cnpj = parts.contains(QStringLiteral("x")) ? QStringLiteral("11444777000161") : kCnpj;
        // Finality 1 marks a substitute book and 0 an original, the same values opening() writes
        // in the 0000 line.
        b.finality = parts.contains(QStringLiteral("s")) ? 1 : 0;
        out.append(b);
    }
    return out;
}

// baseName() drops both the directory and everything from the first dot, which turns
// "/livros/jan-abr.txt" into "jan-abr".
QStringList names(const QStringList& files) {
    QStringList out;
    for (const QString& f : files)
        out << QFileInfo(f).baseName();
    return out;
}

// Used only in failure messages: each finding as "file: text", then the notes, one per line.
QString describe(const BookOrder& o) {
    QStringList lines;
    for (const Finding& f : o.findings)
        lines << QStringLiteral("%1: %2").arg(QFileInfo(f.place.file).fileName(), f.text);
    return (lines + o.notes).join(u'\n');
}

// The 0000 line of a test book, the rest of the book left out: only the
// opening is read to order the books.
QByteArray opening(const QString& start, const QString& end, const QByteArray& finality = "0",
                   const QByteArray& name = "EMPRESA") {
    // Dates are passed in ddMMyyyy as the test reads them. The CNPJ is fixed, so every book
    // written here belongs to the same company as kCnpj.
    return "|0000|LECD|" + start.toLatin1() + "|" + end.toLatin1() + "|" + name +
           "|11222333000181|SP|110042490114|3550308||||0|" + finality + "||0|0||N|N|0|0|1|";
}

} // namespace

// orders runs orderBooks on made-up openings, filesReadOnce runs orderBookFiles on files on disk,
// and openingInAnyForm runs readOpening on raw bytes.
class TstBookOrder : public QObject {
    Q_OBJECT
private slots:
    void orders_data();
    void orders();
    void filesReadOnce();
    void openingInAnyForm_data();
    void openingInAnyForm();
};

void TstBookOrder::orders_data() {
    // Columns: the books described as in books(), the names expected in files in reading order,
    // the expected starts of the findings in their order, and how many notes are expected.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("read");     // names, in order
    QTest::addColumn<QStringList>("findings"); // "name: part of the text", errors
    QTest::addColumn<int>("notes");

    // Given in alphabetical order; only the sort by period can put janeiro first and dezembro
    // last.
    QTest::newRow("twelve months as a shell lists them")
        << "abril:4 agosto:8 dezembro:12 fevereiro:2 janeiro:1 julho:7 junho:6 maio:5 "
           "marco:3 novembro:11 outubro:10 setembro:9"
        << QStringList{"janeiro", "fevereiro", "marco",    "abril",   "maio",     "junho",
                       "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"}
        << QStringList() << 0;
    // h1s and h1 cover the same half year, so h1s is read in its place, h1 is dropped with one
    // note and no finding, whichever of the two comes first.
    QTest::newRow("a substitute before its original, either given first")
        << "h1s:1-6:s h2:7-12 h1:1-6" << QStringList{"h1s", "h2"} << QStringList() << 1;
    // A substitute with no original of its period is simply read, with no note.
    QTest::newRow("a substitute alone")
        << "h2:7-12 h1s:1-6:s" << QStringList{"h1s", "h2"} << QStringList() << 0;
    // The finding is placed on the book after the gap, junho.txt, and names the end of the book
    // before and the start of the book after. All three books are still read.
    QTest::newRow("a month missing")
        << "junho:6 jan-abr:1-4 h2:7-12" << QStringList{"jan-abr", "junho", "h2"}
        << QStringList{"junho.txt: falta o livro de 01/05/2025 a 31/05/2025: jan-abr.txt "
                       "termina em 30/04/2025 e junho.txt começa em 01/06/2025"}
        << 0;
    // Each gap is one finding spanning all the missing months: February to March before q2, July
    // to November before dez.
    QTest::newRow("months missing before and after a quarter")
        << "dez:12 q2:4-6 jan:1" << QStringList{"jan", "q2", "dez"}
        << QStringList{"q2.txt: falta o livro de 01/02/2025 a 31/03/2025",
                       "dez.txt: falta o livro de 01/07/2025 a 30/11/2025"}
        << 0;
    // Overlapping books are both read; the finding goes to the one that starts later.
    QTest::newRow("a month inside a year's book")
        << "ano:1-12 mar:3" << QStringList{"ano", "mar"}
        << QStringList{"mar.txt: os períodos de ano.txt (01/01/2025 a 31/12/2025) e de mar.txt "
                       "(01/03/2025 a 31/03/2025) se sobrepõem"}
        << 0;
    // h1s matches no original's period, so it replaces nothing. It is read as an ordinary book,
    // and its two overlaps are each reported on the later book of the pair.
    QTest::newRow("a substitute of another period overlaps")
        << "q1:1-3 h1s:1-6:s q2:4-6" << QStringList{"q1", "h1s", "q2"}
        << QStringList{"h1s.txt: os períodos de q1.txt", "q2.txt: os períodos de h1s.txt"} << 0;
    // Of two originals of one period only the first given is read; the other gets the finding.
    QTest::newRow("two originals of one period")
        << "a:1-6 b:1-6" << QStringList{"a"}
        << QStringList{"b.txt: a.txt e b.txt são dois livros originais do mesmo período "
                       "(01/01/2025 a 30/06/2025)"}
        << 0;
    // Here a replaces h1, which gives the one note, while b is reported and not read.
    QTest::newRow("two substitutes of one period")
        << "a:1-6:s b:1-6:s h1:1-6" << QStringList{"a"}
        << QStringList{"b.txt: a.txt e b.txt são livros substitutos do mesmo período"} << 1;
    // The foreign book is dropped. In this row the book its CNPJ is compared with is h2.txt, the
    // first one given.
    QTest::newRow("another company's book")
        << "h2:7-12 outra:1-6:x h1:1-6" << QStringList{"h1", "h2"}
        << QStringList{"outra.txt: CNPJ 11444777000161 difere do CNPJ 11222333000181 de h2.txt"}
        << 0;
    // No finding here: the unplaced book is kept, at the end, and refusing it is left to the
    // reader.
    QTest::newRow("an unreadable opening goes last, for the reader to refuse")
        << "ruim:? h2:7-12 h1:1-6" << QStringList{"h1", "h2", "ruim"} << QStringList() << 0;
}

void TstBookOrder::orders() {
    QFETCH(QString, given);
    QFETCH(QStringList, read);
    QFETCH(QStringList, findings);
    QFETCH(int, notes);
    const BookOrder o = orderBooks(books(given));
    QCOMPARE(names(o.files), read);
    // The counts are compared first, so the loop below never indexes past o.findings.
    QVERIFY2(o.findings.size() == findings.size(), qPrintable(describe(o)));
    for (qsizetype i = 0; i < findings.size(); ++i) {
        const Finding& f = o.findings[i];
        const QString text = QFileInfo(f.place.file).fileName() + QStringLiteral(": ") + f.text;
        // startsWith lets a row give only the beginning of a long text, as the overlap rows do.
        QVERIFY2(text.startsWith(findings[i]), qPrintable(text));
        QCOMPARE(f.severity, Finding::Severity::Error);
        QCOMPARE(f.place.line, qint64(1));
    }
    QVERIFY2(o.notes.size() == notes, qPrintable(describe(o)));
}

// h1.txt and copia/h1.txt hold the same bytes. h1-outro.txt has the same 0000 line plus one more
// line. h2.txt covers the second half of the year.
void TstBookOrder::filesReadOnce() {
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    QVERIFY(dir.mkdir(QStringLiteral("copia")));
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return f.fileName();
    };
    const QByteArray h1 = opening("01012025", "30062025") + "\r\n|I010|G|9.00|\r\n";
    const QString a = write(QStringLiteral("h1.txt"), h1);
    const QString copy = write(QStringLiteral("copia/h1.txt"), h1);
    const QString other = write(QStringLiteral("h1-outro.txt"), h1 + "|I030|\r\n");
    const QString h2 = write(QStringLiteral("h2.txt"), opening("01072025", "31122025") + "\r\n");

    // The same file by two paths, and a copy of it: one book.
    BookOrder o = orderBookFiles({h2, a, dir.filePath(QStringLiteral("copia/../h1.txt")), copy});
    QCOMPARE(o.files, (QStringList{a, h2}));
    QVERIFY2(o.findings.isEmpty(), qPrintable(describe(o)));
    QCOMPARE(o.notes.size(), 1);
    QVERIFY(o.notes[0].contains(QStringLiteral("cópia")));

    // Another book of the same period, not a copy: both named.
    o = orderBookFiles({a, other, h2});
    QCOMPARE(o.findings.size(), 1);
    QVERIFY2(o.findings[0].text.contains(QStringLiteral("h1.txt e h1-outro.txt")),
             qPrintable(describe(o)));

    // A file that cannot be read is named.
    const QString missing = dir.filePath(QStringLiteral("não-existe.txt"));
    o = orderBookFiles({a, missing});
    QCOMPARE(o.findings.size(), 1);
    QVERIFY(o.findings[0].text.contains(missing));
    // The unreadable file is left out of files, while the readable one is still ordered.
    QCOMPARE(o.files, QStringList{a});
}

void TstBookOrder::openingInAnyForm_data() {
    // bytes is the whole file, placed is the expected result of BookOpening::placed(), and name is
    // the company name expected when it is placed.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QString>("name");
    // April 2025 with finality "1": every placed row is checked against these dates and this
    // finality.
    const QByteArray line = opening("01042025", "30042025", "1");
    const QString plain = QStringLiteral("EMPRESA");
    QTest::newRow("CR LF") << line + "\r\n|I010|G|9.00|\r\n" << true << plain;
    // The line end is a CR alone, with no LF anywhere in the file.
    QTest::newRow("CR alone") << line + "\r|I010|G|9.00|\r" << true << plain;
    QTest::newRow("UTF-8 byte-order mark, LF") << "\xEF\xBB\xBF" + line + "\n" << true << plain;
    // The file is only the 0000 line, with no line end after it.
    QTest::newRow("a single line without an end") << line << true << plain;
    // A 0000 on the second line is not enough: the opening must be the first line.
    QTest::newRow("not a 0000 first") << "|I010|G|9.00|\r\n" + line + "\r\n" << false << plain;
    // The date has the right form, but 31/04 does not exist, so the book is not placed.
    QTest::newRow("an impossible date") << opening("31042025", "30042025") + "\r\n"
                                        << false << plain;
    QTest::newRow("an empty file") << QByteArray() << false << plain;
    // Holds an en dash, which ISO 8859-1 cannot encode. The Latin-1 row therefore uses a hyphen,
    // while the Windows-1252 bytes are expected to read back as this exact string.
    const QString accented = QStringLiteral("Comércio São João – Açúcar");
    // The literal is split before "car" because a \x escape takes every hex digit that follows,
    // and "c" and "a" are hex digits.
    QTest::newRow("name in ISO 8859-1") << opening("01042025", "30042025", "1",
                                                   "Com\xE9rcio S\xE3o Jo\xE3o - A\xE7\xFA"
                                                   "car") +
                                               "\r\n"
                                        << true << QStringLiteral("Comércio São João - Açúcar");
    QTest::newRow("name in UTF-8")
        << opening("01042025", "30042025", "1", accented.toUtf8()) + "\r\n"
        << true << accented;
    // Same split as above, for the same reason.
    QTest::newRow("name in Windows-1252") << opening("01042025", "30042025", "1",
                                                     "Com\xE9rcio S\xE3o Jo\xE3o \x96 A\xE7\xFA"
                                                     "car") +
                                                 "\r\n"
                                          << true << accented;
}

void TstBookOrder::openingInAnyForm() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, placed);
    QFETCH(QString, name);
    QTemporaryDir tmp;
    // Every row writes to the same name inside its own QTemporaryDir, which is removed when the
    // row ends.
    QFile f(tmp.filePath(QStringLiteral("livro.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const BookOpening b = readOpening(f.fileName());
    QCOMPARE(b.placed(), placed);
    // For an unplaced opening the other fields are not checked.
    if (!placed)
        return;
    QCOMPARE(b.start, QDate(2025, 4, 1));
    QCOMPARE(b.end, QDate(2025, 4, 30));
    QCOMPARE(b.cnpj, kCnpj);
    QCOMPARE(b.finality, 1);
    QCOMPARE(b.name, name);
}

// The tests run under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstBookOrder)
#include "tst_bookorder.moc"
