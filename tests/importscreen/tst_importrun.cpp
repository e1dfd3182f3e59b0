// A run of the import screen over a scripted service: its progress while the
// service works on its own thread, the findings and the report at the end,
// a cancel in the middle, every way a run can end, the findings as CSV.
#include "importfixture.h"
#include "importscreen/booklistmodel.h"
#include "importscreen/findingsmodel.h"
#include "importscreen/importrun.h"
#include "suite/widgets/scriptedpresenter.h"
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using importclient::RemoteImportResult;
using importclient::RemoteProgress;
using importer::Finding;
using importscreen::FindingsModel;
using importscreen::ImportRun;
using Status = RemoteImportResult::Status;
using Outcome = importer::ImportOutcome;

// Registering the types lets everyEnd_data use a RemoteImportResult and a MsgType as data columns.
Q_DECLARE_METATYPE(RemoteImportResult)
Q_DECLARE_METATYPE(suite::MsgType)

namespace {

Finding finding(Finding::Severity s, const QString& file, qint64 line, int field,
                const QString& text) {
    return Finding{s, {file, line, field}, text};
}

// A report of the four quarters as a server would give it.
importer::ImportReport yearReport(Outcome outcome) {
    // Quarter q starts in month 1+3q: January, April, July and October. Each ends the day before
    // three months later, so 2025-01-01 runs to 2025-03-31. Four books of 500 entries and 1,250
    // postings give the report's totals of 2,000 and 5,000. 180 balances each give 720, and only
    // the last quarter checks 12 results.
    const TestBooks& b = testBooks();
    importer::ImportReport r;
    r.outcome = outcome;
    int q = 0;
    for (const QString& file : {b.q1, b.q2, b.q3, b.q4}) {
        importer::BookRead book;
        book.file = file;
        book.encoding = QStringLiteral("ISO-8859-1");
        book.version = QStringLiteral("9.00");
        book.kind = QStringLiteral("G");
        book.start = QDate(2025, 1 + 3 * q, 1);
        book.end = book.start.addMonths(3).addDays(-1);
        book.counts.accounts = 60;
        book.counts.entries = 500;
        book.counts.postings = 1250;
        book.lines = 2100;
        r.books.append(book);
        importer::LoadedBook loaded;
        loaded.file = file;
        loaded.balancesChecked = 180;
        loaded.resultsChecked = q == 3 ? 12 : 0;
        r.loaded.append(loaded);
        ++q;
    }
    r.notes << QStringLiteral("o plano de contas tem separadores de um só padrão.");
    return r;
}

} // namespace

// Each slot builds its own ImportForm. The presenter records the messages and dialogs and answers
// them as scripted, and init clears it before each one.
class TstImportRun : public QObject {
    Q_OBJECT
    suite::ScriptedPresenter ui;

    // Scripts the open dialog and presses Add so the books go through the form's own path. The
    // company is only set as text, without Return.
    void choose(ImportForm& f, const QStringList& files, const QString& company) {
        ui.answerOpen(files);
        f.form->btnAdicionar->click();
        f.form->edtCdEmpresa->setText(company);
    }
    // Starts the run with `button`; returns it while the service holds.
    static ImportRun* startHeld(ImportForm& f, QPushButton* button) {
        // hold makes the scripted service stop after telling its progress and findings. The
        // function returns nullptr if no run was created or the service never held, and callers
        // check this with QVERIFY.
        f.service->script.hold = true;
        button->click();
        auto* run = f.form->findChild<ImportRun*>();
        if (!run || !f.service->waitUntilHeld())
            return nullptr;
        // What the service told before it held is queued for this thread.
        QCoreApplication::sendPostedEvents(run, QEvent::MetaCall);
        return run;
    }
    static bool waitForEnd(ImportRun* run) {
        // Returns false if the run has not finished within 10 seconds.
        QSignalSpy ended(run, &ImportRun::finished);
        return ended.wait(10000);
    }
    static QStringList column(const QAbstractItemModel& m, int c) {
        // Reads the display text of column c in row order. Given the view's model, it therefore
        // follows the view's sorting.
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, c).data().toString();
        return out;
    }

private slots:
    void init() { ui.clear(); }

    void progressFindingsAndReport() {
        const TestBooks& b = testBooks();
        ImportForm f;
        // The files are chosen out of order, and "5" must reach the service padded to "05".
        choose(f, {b.q2, b.q1, b.q3, b.q4}, QStringLiteral("5"));
        // The warning points at a real I200 line in the second quarter, so the screen can read its
        // record from the file. A result above 0 means the line was found.
        const qint64 i200 = lineOf(b.q2, "|I200|");
        QVERIFY(i200 > 0);
        RemoteProgress p;
        p.stage = RemoteProgress::Stage::Reading;
        p.file = b.q2;
        p.book = 2;
        p.books = 4;
        p.line = 1234;
        p.percent = 40;
        f.service->script.progress = {p};
        const QList<Finding> told = {
            finding(Finding::Severity::Warning, b.q2, i200, 2, QStringLiteral("número longo")),
            finding(Finding::Severity::Error, b.q1, 1, 6, QStringLiteral("CNPJ inválido"))};
        f.service->script.findings = told;
        f.service->script.result.status = Status::Done;
        f.service->script.result.report = yearReport(Outcome::Simulated);
        f.service->script.result.report.findings = told;

        ImportRun* run = startHeld(f, f.form->btnSimular);
        QVERIFY(run);
        // Under way: what the service told is on screen, the form answers.
        QVERIFY(f.form->panBarra->isVisible());
        QCOMPARE(f.form->lblBarra->toolTip(),
                 QStringLiteral("Lendo ECD-2025-02.txt (livro 2 de 4): linha 1.234"));
        QCOMPARE(f.form->prgBarra->value(), 40);
        QCOMPARE(f.form->findings().rowCount(), 2);
        QVERIFY(!f.form->btnImportar->isEnabled());
        // During the run the Cadastro tab (index 1) and Import are disabled, and Cancel holds the
        // focus.
        QVERIFY(!f.form->pgcAbas->isTabEnabled(1));
        QVERIFY(f.form->sbtCancelar->hasFocus());
        f.form->tblOcorrencias->sortByColumn(FindingsModel::Line, Qt::AscendingOrder);
        QCOMPARE(column(*f.form->tblOcorrencias->model(), FindingsModel::Line).front(),
                 QStringLiteral("1"));
        QCOMPARE(f.service->importedOptions().company, QStringLiteral("05"));
        QVERIFY(f.service->importedOptions().simulate);
        // The service gets the files in the books model's order, which need not be the order they
        // were picked in.
        QCOMPARE(f.service->importedFiles(), f.form->books().books().files());

        // release lets the held service finish with the scripted result.
        f.service->release();
        QVERIFY(waitForEnd(run));
        QVERIFY(!f.form->running());
        QVERIFY(!f.form->panBarra->isVisible());
        QVERIFY(f.form->btnImportar->isEnabled());
        // The records come from the workstation's own files.
        const QAbstractItemModel& shown = *f.form->tblOcorrencias->model();
        // The ascending sort by line still holds: the line-1 record 0000 comes first and the I200
        // warning second. Field shows the name with its number.
        QCOMPARE(column(shown, FindingsModel::Record), (QStringList{"0000", "I200"}));
        QCOMPARE(column(shown, FindingsModel::Field), (QStringList{"CNPJ (6)", "NUM_LCTO (2)"}));
        QCOMPARE(column(shown, FindingsModel::Severity), (QStringList{"Erro", "Aviso"}));
        // The counts come from the severities, one error and one warning.
        QCOMPARE(f.form->lblOcorrencias->text(), QStringLiteral("&Ocorrências: 1 erro, 1 aviso"));
        const QString report = f.form->txtRelatorio->toPlainText();
        // 01/01/2025 to 31/12/2025 spans the first start to the last end. 2.000, 5.000 and 720 are
        // the sums of the four books, and 12 comes from the last quarter alone. Cost centres were
        // never set, so they show 0.
        for (const char* part :
             {"Simulação concluída: os livros seriam importados para a empresa 05.",
              "4 livros de 01/01/2025 a 31/12/2025: 2.000 lançamentos, 5.000 partidas.",
              "• ECD-2025-01.txt: 01/01/2025 a 31/03/2025, escrituração G, leiaute 9.00, "
              "ISO-8859-1, 2.100 linhas; 60 contas, 0 centros de custo, 500 lançamentos, 1.250 "
              "partidas.",
              "o servidor reproduziu 720 saldos mensais (I155) e 12 saldos antes do "
              "encerramento (I355)",
              "Nota: o plano de contas tem separadores"})
            QVERIFY2(report.contains(QString::fromUtf8(part)), qPrintable(report));
        // A run ends with exactly one message, and its text opens the report.
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].type, suite::MsgType::Information);
        QVERIFY(report.startsWith(ui.messages[0].text));
    }

    // Both ways of cancelling must behave the same.
    void cancelInTheMiddle_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("the Cancelar button") << false;
        QTest::newRow("the Esc key") << true;
    }

    void cancelInTheMiddle() {
        QFETCH(bool, escape);
        const TestBooks& b = testBooks();
        ImportForm f;
        choose(f, {b.q1}, QStringLiteral("05"));
        const Finding told =
            finding(Finding::Severity::Error, b.q1, 1, 0, QStringLiteral("linha ruim"));
        f.service->script.findings = {told};
        ImportRun* run = startHeld(f, f.form->btnImportar);
        QVERIFY(run);
        // Starting with Import, not Simulate, sends simulate as false.
        QVERIFY(!f.service->importedOptions().simulate);

        // Closing under the run is refused; the form stays.
        QVERIFY(!f.form->close());
        QVERIFY(ui.lastText().contains(QStringLiteral("clique em Cancelar")));

        if (escape)
            QTest::keyClick(f.form->sbtCancelar, Qt::Key_Escape);
        else
            f.form->sbtCancelar->click();
        // The cancel is recorded at once, and the button is disabled so that it cannot be pressed
        // again.
        QVERIFY(run->cancelRequested());
        QVERIFY(!f.form->sbtCancelar->isEnabled());
        // The service is poked, not released, and the run must still end with the cancelled
        // message.
        f.service->poke();
        QVERIFY(waitForEnd(run));
        QCOMPARE(ui.lastText(),
                 QStringLiteral("Importação cancelada. Nada foi alterado no banco."));
        // What was told before the cancel stays, with its record.
        QCOMPARE(f.form->findings().rowCount(), 1);
        QCOMPARE(column(f.form->findings(), FindingsModel::Record), QStringList{"0000"});
        QVERIFY(f.form->btnImportar->isEnabled());
        // action starts at caNone so the test can see FormClose set it to caFree once no run is
        // going.
        suite::TCloseAction action = suite::TCloseAction::caNone;
        f.form->FormClose(f.form.get(), action);
        QCOMPARE(action, suite::TCloseAction::caFree);
    }

    void everyEnd_data() {
        QTest::addColumn<RemoteImportResult>("result");
        QTest::addColumn<suite::MsgType>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        // status builds an end with no report, and done builds a Done result carrying only an
        // outcome.
        const auto status = [](Status s, const QString& message) {
            RemoteImportResult r;
            r.status = s;
            r.message = message;
            return r;
        };
        const auto done = [](Outcome o) {
            RemoteImportResult r;
            r.status = Status::Done;
            r.report.outcome = o;
            return r;
        };
        using T = suite::MsgType;
        // This is the only row with a detail: the service's text goes there, and the main text
        // gives fixed advice.
        QTest::newRow("not offered")
            << status(Status::NotOffered, "o servidor não oferece importação remota.") << T::Warning
            << "O servidor de aplicação não oferece a importação de livros. Atualize o "
               "servidor ou importe pela linha de comando no computador do banco de dados."
            << "o servidor não oferece importação remota.";
        // The service's text is put inside the sentence, and a busy base is a warning, not an
        // error.
        QTest::newRow("busy")
            << status(Status::Busy, "ana@estacao3 importa desde 14:02.") << T::Warning
            << "Outra importação está em andamento nesta base: ana@estacao3 importa desde "
               "14:02. Tente de novo quando ela terminar."
            << QString();
        QTest::newRow("refused")
            << status(Status::Refused, "os arquivos somam 3 GB; o máximo é 2 GB") << T::Error
            << "O servidor recusou a importação: os arquivos somam 3 GB; o máximo é 2 GB. "
               "Nada foi alterado no banco."
            << QString();
        QTest::newRow("cancelled")
            << status(Status::Cancelled, QString()) << T::Information
            << "Importação cancelada. Nada foi alterado no banco." << QString();
        QTest::newRow("lost")
            << status(Status::Lost, "conexão encerrada pelo servidor.") << T::Error
            << "A conexão com o servidor caiu durante a importação: conexão encerrada pelo "
               "servidor. Nada foi alterado no banco."
            << QString();
        // "7" is reported as company 07.
        QTest::newRow("imported") << done(Outcome::Imported) << T::Information
                                  << "Livros importados para a empresa 07." << QString();
        // With findings the refusal points to the findings list. The next row has no findings and
        // so points to the report's notes instead.
        QTest::newRow("refused by the books")
            <<
            [] {
                RemoteImportResult r;
                r.status = Status::Done;
                r.report.outcome = Outcome::Refused;
                r.report.findings = {finding(Finding::Severity::Error, QString(), 0, 0, "x")};
                return r;
            }()
            << T::Error << "Importação recusada: veja as ocorrências. Nada foi alterado no banco."
            << QString();
        QTest::newRow("refused by the reconciliation")
            << done(Outcome::Refused) << T::Error
            << "Importação recusada pela conferência com o servidor: veja as notas do "
               "relatório. Nada foi alterado no banco."
            << QString();
        // The database's own error text from the report is quoted.
        QTest::newRow("database error")
            <<
            [] {
                RemoteImportResult r;
                r.status = Status::Done;
                r.report.outcome = Outcome::DatabaseError;
                r.report.databaseError = QStringLiteral("disco cheio");
                return r;
            }()
            << T::Error
            << "Erro no banco de dados do servidor: disco cheio. Nada foi alterado no banco."
            << QString();
    }

    void everyEnd() {
        QFETCH(RemoteImportResult, result);
        QFETCH(suite::MsgType, type);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        ImportForm f;
        choose(f, {testBooks().q1}, QStringLiteral("7"));
        f.service->script.result = result;
        f.form->btnImportar->click();
        // Nothing holds the service here, so the run goes straight to its end.
        QVERIFY(waitForEnd(f.form->findChild<ImportRun*>()));
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].text, text);
        QCOMPARE(ui.messages[0].type, type);
        QCOMPARE(ui.messages[0].detail, detail);
        // The report text begins with the same text as the message.
        QVERIFY(f.form->txtRelatorio->toPlainText().startsWith(text));
    }

    void checkedBeforeAnyRun_data() {
        QTest::addColumn<bool>("files");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        // A company of a single space counts as none, and focus moves to the field that is
        // missing.
        QTest::newRow("no company")
            << true << " "
            << "Informe o código da empresa sob o qual os livros são guardados."
            << "edtCdEmpresa";
        QTest::newRow("no files") << false << "05"
                                  << "Adicione os arquivos da ECD a importar."
                                  << "btnAdicionar";
    }

    void checkedBeforeAnyRun() {
        QFETCH(bool, files);
        QFETCH(QString, company);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        ImportForm f;
        choose(f, files ? QStringList{testBooks().q1} : QStringList{}, company);
        f.form->btnSimular->click();
        QCOMPARE(ui.lastText(), text);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QVERIFY(!f.form->running());
        // Neither case reaches the service.
        QCOMPARE(f.service->imports(), 0);
    }

    void findingsSavedAsCsv() {
        const TestBooks& b = testBooks();
        ImportForm f;
        choose(f, {b.q1}, QStringLiteral("05"));
        const qint64 i200 = lineOf(b.q1, "|I200|");
        f.service->script.result.status = Status::Done;
        f.service->script.result.report.outcome = Outcome::Refused;
        // A quote, a semicolon and a line break test the CSV quoting, and the third finding has no
        // file, line or field.
        f.service->script.result.report.findings = {
            finding(Finding::Severity::Error, b.q1, 1, 6, QStringLiteral("CNPJ \"errado\"; veja")),
            finding(Finding::Severity::Warning, b.q1, i200, 0, QStringLiteral("histórico longo")),
            finding(Finding::Severity::Error, QString(), 0, 0,
                    QStringLiteral("saldo de 1.1 difere:\nR$ 10,00"))};
        // Save CSV is enabled only once a run has left findings.
        QVERIFY(!f.form->btnSalvarCsv->isEnabled());
        f.form->btnImportar->click();
        QVERIFY(waitForEnd(f.form->findChild<ImportRun*>()));
        QVERIFY(f.form->btnSalvarCsv->isEnabled());
        // As the user sorted the table: by line, largest first.
        f.form->tblOcorrencias->horizontalHeader()->setSortIndicator(FindingsModel::Line,
                                                                     Qt::DescendingOrder);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ocorrências.csv"));
        ui.answerSave(path);
        f.form->btnSalvarCsv->click();
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray expected =
            "\xEF\xBB\xBF"
            "Arquivo;Linha;Registro;Campo;Gravidade;Mensagem\r\n"
            "ECD-2025-01.txt;" +
            QByteArray::number(i200) +
            ";I200;;Aviso;histórico longo\r\n"
            "ECD-2025-01.txt;1;0000;CNPJ (6);Erro;\"CNPJ \"\"errado\"\"; veja\"\r\n"
            ";;;;Erro;\"saldo de 1.1 difere:\nR$ 10,00\"\r\n";
        QCOMPARE(csv.readAll(), expected);
        QCOMPARE(ui.saves.size(), 1);
        // The save dialog suggests the csv suffix.
        QCOMPARE(ui.saves[0].defaultSuffix, QStringLiteral("csv"));

        // An existing file is replaced only when the user says so.
        ui.clear();
        ui.answerSave(path);
        ui.answerMessage(suite::mrNo);
        // The ascending sort would reorder the rows, so unchanged contents show that the file was
        // not written after the No.
        f.form->tblOcorrencias->horizontalHeader()->setSortIndicator(FindingsModel::Line,
                                                                     Qt::AscendingOrder);
        f.form->btnSalvarCsv->click();
        QCOMPARE(ui.lastText(), QStringLiteral("Arquivo já existente. Deseja substituí-lo?"));
        // The file is read again through the handle that is still open.
        csv.seek(0);
        QCOMPARE(csv.readAll(), expected);
    }
};

// QTEST_MAIN supplies main, and the .moc include below is needed for the Q_OBJECT class defined in
// this file.
QTEST_MAIN(TstImportRun)
#include "tst_importrun.moc"
