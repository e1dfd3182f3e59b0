/*
 * Builds the books that the import-screen tests read and the screen they drive. testBooks writes
 * the books once into a function-static temporary directory that lasts until the program exits.
 * One 200-posting ledger is split into 3-month books, and the same ledger also writes the second
 * quarter again as a substitute. A copy of the first quarter is made, and a plan that differs only
 * in CNPJ and company name writes a July–September book. ImportForm gives the fake service to the
 * form, which takes ownership of it, and keeps a raw pointer to it for the test.
 */
#include "importfixture.h"
#include "tests/ecdbooks/ecdbookwriter.h"
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

const TestBooks& testBooks() {
    // dir is constructed before books, so the directory exists while the lambda writes into it,
    // and it is destroyed after books.
    static QTemporaryDir dir;
    static const TestBooks books = [] {
        ecdtest::LedgerPlan plan;
        plan.postings = 200;
        const ecdtest::EcdLedger ledger(plan);
        const QStringList quarters = ledger.writeSplit(dir.path(), QStringLiteral("ECD-2025"), 3);
        // Indexing quarters[0]..[3] needs writeSplit to return four books for 3-month parts.
        TestBooks b{quarters[0], quarters[1], quarters[2], quarters[3], {}, {}, {}};
        b.q2substitute = dir.filePath(QStringLiteral("ECD-2025-02-retificadora.txt"));
        ecdtest::BookPart part;
        part.start = QDate(2025, 4, 1);
        part.end = QDate(2025, 6, 30);
        part.substitute = true;
        ledger.write(b.q2substitute, part);
        b.q1copy = dir.filePath(QStringLiteral("copia-ECD-2025-01.txt"));
        QFile::copy(b.q1, b.q1copy);
        ecdtest::LedgerPlan other = plan;
        other.company.cnpj = QStringLiteral("11444777000161");
        other.company.name = QStringLiteral("Comércio de Grãos Açores Ltda.");
        b.otherCompany = dir.filePath(QStringLiteral("outra-empresa.txt"));
        part.start = QDate(2025, 7, 1);
        part.end = QDate(2025, 9, 30);
        part.substitute = false;
        ecdtest::EcdLedger(other).write(b.otherCompany, part);
        return b;
    }();
    return books;
}

// Counts lines from 1, e.g. a prefix first found on the third line gives 3. Returns 0 if the file
// cannot be opened or no line matches.
qint64 lineOf(const QString& file, const QByteArray& prefix) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (qint64 n = 1; !f.atEnd(); ++n)
        if (f.readLine().startsWith(prefix))
            return n;
    return 0;
}

ImportForm::ImportForm() {
    auto fake = std::make_unique<FakeImportService>();
    // The raw pointer is taken before the unique_ptr moves into the form.
    service = fake.get();
    form = std::make_unique<importscreen::TfrmImportarEcd>(std::move(fake));
    form->show();
    // Making the form the active window lets key clicks sent by QTest reach its focused widgets.
    QApplication::setActiveWindow(form.get());
}
