// The files of an import as the screen lists them: what each 0000 says, in
// the order the import will read them, and what it will leave out or refuse.
#include "importfixture.h"
#include "importscreen/booklistmodel.h"
#include "suite/widgets/scriptedpresenter.h"
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using importscreen::BookListModel;

// ui answers the screen's file dialogs from a queue and records what the screen shows; init
// empties it before each run.
class TstImportBooks : public QObject {
    Q_OBJECT
    suite::ScriptedPresenter ui;

    // "file|company|CNPJ|period|book|reading", one per row.
    static QStringList rowsOf(const BookListModel& m) {
        // Joins the cells of each row with '|', so a whole table can be checked in one QCOMPARE.
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << m.index(r, c).data().toString();
            out << cells.join(u'|');
        }
        return out;
    }
    // The File column shows only this name; its tooltip holds the full path.
    static QString name(const QString& path) { return QFileInfo(path).fileName(); }

private slots:
    // Each inner list of added is what one click of btnAdicionar chooses. An empty below means
    // lblOrdem must be empty.
    void listedInReadingOrder_data() {
        const TestBooks& b = testBooks();
        QTest::addColumn<QList<QStringList>>("added"); // one list per dialog
        QTest::addColumn<QStringList>("files");        // in the table's order
        QTest::addColumn<QStringList>("reading");
        QTest::addColumn<QString>("below"); // what lblOrdem must say, in part

        // Two dialogs add the quarters in reverse, and the table still lists them Q1 to Q4.
        QTest::newRow("quarters given backwards")
            << QList<QStringList>{{b.q4, b.q3}, {b.q1, b.q2}} << QStringList{b.q1, b.q2, b.q3, b.q4}
            << QStringList{"1º", "2º", "3º", "4º"} << QString();
        // The substitute is read second and sits before its original, which is left unread.
        QTest::newRow("a substitute in the place of its original")
            << QList<QStringList>{{b.q1, b.q2, b.q2substitute}}
            << QStringList{b.q1, b.q2substitute, b.q2} << QStringList{"1º", "2º", "não será lido"}
            << name(b.q2substitute) + " é o livro substituto de " + name(b.q2);
        // The file added first is read. The later identical file is named as its copy and is not
        // read.
        QTest::newRow("a copy read once")
            << QList<QStringList>{{b.q1copy, b.q1}} << QStringList{b.q1copy, b.q1}
            << QStringList{"1º", "não será lido"} << name(b.q1) + " é cópia de " + name(b.q1copy);
        QTest::newRow("the same file twice is listed once")
            << QList<QStringList>{{b.q1}, {b.q1, b.q2}} << QStringList{b.q1, b.q2}
            << QStringList{"1º", "2º"} << QString();
        // Q1 and Q3 are still numbered 1º and 2º, but the label names the missing period and says
        // the import will be refused.
        QTest::newRow("a missing quarter refuses")
            << QList<QStringList>{{b.q1, b.q3}} << QStringList{b.q1, b.q3}
            << QStringList{"1º", "2º"}
            << "A importação será recusada: falta o livro de 01/04/2025 a 30/06/2025";
        // The other company's book is listed but not read, and its CNPJ makes the whole import
        // refused.
        QTest::newRow("another company's book refuses")
            << QList<QStringList>{{b.q1, b.q2, b.otherCompany}}
            << QStringList{b.q1, b.q2, b.otherCompany} << QStringList{"1º", "2º", "não será lido"}
            << "A importação será recusada: CNPJ 11444777000161 difere";
    }

    void listedInReadingOrder() {
        QFETCH(QList<QStringList>, added);
        QFETCH(QStringList, files);
        QFETCH(QStringList, reading);
        QFETCH(QString, below);
        ImportForm f;
        for (const QStringList& chosen : added) {
            ui.answerOpen(chosen);
            f.form->btnAdicionar->click();
        }
        const BookListModel& m = f.form->books();
        QCOMPARE(m.rowCount(), files.size());
        for (int r = 0; r < m.rowCount(); ++r) {
            QCOMPARE(m.index(r, BookListModel::File).data().toString(), name(files[r]));
            QCOMPARE(m.index(r, BookListModel::File).data(Qt::ToolTipRole).toString(), files[r]);
            QCOMPARE(m.index(r, BookListModel::Place).data().toString(), reading[r]);
        }
        // contains("") is always true, so an empty below is checked exactly on the next line.
        QVERIFY2(f.form->lblOrdem->text().contains(below), qPrintable(f.form->lblOrdem->text()));
        if (below.isEmpty())
            QCOMPARE(f.form->lblOrdem->text(), QString());
    }

    void eachRowSaysWhatIts0000Says() {
        const TestBooks& b = testBooks();
        ImportForm f;
        // One dialog adds both files. Each row's company, formatted CNPJ, period and kind come
        // from that file's 0000.
        ui.answerOpen({b.q2substitute, b.otherCompany});
        f.form->btnAdicionar->click();
        QCOMPARE(rowsOf(f.form->books()),
                 (QStringList{"ECD-2025-02-retificadora.txt|Indústria e Comércio de Peças Paulista "
                              "Ltda.|11.222.333/0001-81|01/04/2025 a 30/06/2025|Substituto|1º",
                              "outra-empresa.txt|Comércio de Grãos Açores Ltda.|11.444.777/0001-61|"
                              "01/07/2025 a 30/09/2025|Original|não será lido"}));
        // Exactly one dialog was opened, and it carried this title.
        QCOMPARE(ui.opens.size(), 1);
        QCOMPARE(ui.opens[0].title, QStringLiteral("Arquivos da ECD"));
    }

    // A path that does not exist gets no row, and the message after the dialog names it.
    void unreadableFileNamedAndLeftOut() {
        ImportForm f;
        const QString missing = QStringLiteral("/nao/existe/ECD.txt");
        ui.answerOpen({testBooks().q1, missing});
        f.form->btnAdicionar->click();
        QCOMPARE(f.form->books().rowCount(), 1);
        QVERIFY(ui.lastText().startsWith(QStringLiteral("Arquivos não incluídos:")));
        QVERIFY(ui.lastText().contains(missing));
    }

    void removingAFileReordersTheRest() {
        const TestBooks& b = testBooks();
        ImportForm f;
        ui.answerOpen({b.q1, b.q2, b.q3});
        f.form->btnAdicionar->click();
        // With the table focused, Delete removes the current row (Q2), which leaves Q1 and Q3 with
        // a gap.
        f.form->tblArquivos->setFocus();
        f.form->tblArquivos->setCurrentIndex(f.form->books().index(1, 0));
        QTest::keyClick(f.form->tblArquivos, Qt::Key_Delete);
        QCOMPARE(f.form->books().books().files(), (QStringList{b.q1, b.q3}));
        QVERIFY(f.form->lblOrdem->text().contains(QStringLiteral("falta o livro")));
        // The row below takes the removed one's place.
        QCOMPARE(f.form->tblArquivos->currentIndex().row(), 1);
        // The button removes the current row, now Q3. With Q1 alone nothing is missing, so the
        // label is empty.
        f.form->btnRemover->click();
        QCOMPARE(f.form->books().books().files(), QStringList{b.q1});
        QCOMPARE(f.form->lblOrdem->text(), QString());
    }

    // QtTest calls this before each test function and each data row, so queued answers and
    // recorded dialogs never carry over.
    void init() { ui.clear(); }
};

QTEST_MAIN(TstImportBooks)
#include "tst_importbooks.moc"
