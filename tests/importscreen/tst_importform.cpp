// The import screen's company, its Cadastro tab and its keyboard order,
// over a scripted service.
#include "importfixture.h"
#include "importscreen/cadastropanel.h"
#include "suite/widgets/btnpesquisa.h"
#include "suite/widgets/scriptedpresenter.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using importclient::RemoteCadastro;
using importscreen::Company;

// Registering both types lets QTest use them as data columns, which the cadastroSaved rows need.
Q_DECLARE_METATYPE(cadastro::Values)
Q_DECLARE_METATYPE(importclient::RemoteCadastro::Status)

namespace {

// Builds an answer that the scripted service gives for a load or a save. It has status Done and
// carries the given values, or none when called without them.
RemoteCadastro done(const cadastro::Values& values = {}) {
    RemoteCadastro r;
    r.status = RemoteCadastro::Status::Done;
    r.values = values;
    return r;
}

// Every datum, as a server gives a company with an accountant only.
cadastro::Values kept() {
    // Every key in cadastro::data() starts out blank and only two are filled. The Cadastro tab
    // then shows the accountant's name and the office CNPJ with every other field empty, and
    // cadastroSaved counts a change against this starting point.
    cadastro::Values v;
    for (const cadastro::Datum& d : cadastro::data())
        v.insert(QString::fromLatin1(d.key), QString());
    v[QStringLiteral("contador-nome")] = QStringLiteral("Maria da Conceição Araújo");
    v[QStringLiteral("escritorio-cnpj")] = QStringLiteral("11444777000161");
    return v;
}

} // namespace

// Each slot builds its own ImportForm over the scripted service. The shared presenter records the
// messages, pickers and save dialogs it is asked for and gives back the answers scripted for them.
class TstImportForm : public QObject {
    Q_OBJECT
    suite::ScriptedPresenter ui;

    // Focuses the code field, sets the text and presses Return, which is how these tests make the
    // form act on a code. Calling it twice with the same code is how typedCompany checks that the
    // list is not asked for again.
    static void enterCompany(ImportForm& f, const QString& code) {
        f.form->edtCdEmpresa->setFocus();
        f.form->edtCdEmpresa->setText(code);
        QTest::keyClick(f.form->edtCdEmpresa, Qt::Key_Return);
    }
    static void openCadastro(ImportForm& f) {
        f.form->pgcAbas->setCurrentWidget(f.form->panCadastro);
    }
    // Gives "<nenhum>" when no widget has focus, so a failed comparison shows a readable name and
    // not a null dereference.
    static QString focusName() {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("<nenhum>");
    }
    // Tab from the company code around to it again.
    static QStringList tabRing(ImportForm& f) {
        // TabFocusReason starts the ring as a keyboard user would. The loop presses Tab at most 40
        // times and stops once focus is back on the code field. If it never comes back, "<sem
        // volta>" is appended so that the QCOMPARE fails and shows where the ring went.
        f.form->edtCdEmpresa->setFocus(Qt::TabFocusReason);
        QStringList out{focusName()};
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == f.form->edtCdEmpresa)
                return out;
            out << focusName();
        }
        return out << QStringLiteral("<sem volta>");
    }

private slots:
    // Runs before every test function and every data row, so recorded messages and scripted
    // answers never carry over from one test to the next.
    void init() { ui.clear(); }

    void companyPickedFromTheBase() {
        ImportForm f;
        // The initializer is {listed, error text, rows of code and name}, the same shape
        // typedCompany and pickerWithoutCompanies use.
        f.service->companyList = {true, {}, {{"01", "Alfa Ltda."}, {"02", "Beta S.A."}}};
        // Index 1 picks the second row, so the form must show "02" and "Beta S.A.".
        ui.answerPick(1);
        f.form->btpEmpresa->click();
        QCOMPARE(ui.pickers.size(), 1);
        QCOMPARE(ui.pickers[0].list.rows,
                 (QList<QStringList>{{"01", "Alfa Ltda."}, {"02", "Beta S.A."}}));
        QCOMPARE(f.form->edtCdEmpresa->text(), QStringLiteral("02"));
        QCOMPARE(f.form->edtNmEmpresa->text(), QStringLiteral("Beta S.A."));
    }

    void typedCompany_data() {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // "1" is padded to "01" and takes its name from the list. "7" is padded to "07" but is not
        // listed, so it gets the new-company text. When the base does not answer, "01" is kept and
        // the name stays blank.
        QTest::newRow("padded and named") << true << "1"
                                          << "01"
                                          << "Alfa Ltda.";
        QTest::newRow("a new code for a first import") << true << "7"
                                                       << "07"
                                                       << "(empresa nova: criada na importação)";
        QTest::newRow("the base not listed: no name") << false << "01"
                                                      << "01"
                                                      << "";
    }

    void typedCompany() {
        QFETCH(bool, listed);
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QFETCH(QString, name);
        ImportForm f;
        // A failed listing carries the service's error text "sem resposta".
        f.service->companyList = {
            listed, listed ? QString() : "sem resposta", {{"01", "Alfa Ltda."}}};
        enterCompany(f, typed);
        QCOMPARE(f.form->edtCdEmpresa->text(), code);
        QCOMPARE(f.form->edtNmEmpresa->text(), name);
        // The list is asked for once, not at every code typed.
        enterCompany(f, typed);
        QCOMPARE(f.service->companyCalls, 1);
        // Typing a code never opens a message, even when the base could not be listed.
        QVERIFY(ui.messages.isEmpty());
    }

    void pickerWithoutCompanies_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        // Both rows give no rows. A failure puts the service's text into the message, while an
        // empty base asks for a new code.
        QTest::newRow("the server does not answer")
            << false
            << "Não foi possível listar as empresas da base: sem resposta. Digite o código da "
               "empresa.";
        QTest::newRow("an empty base")
            << true
            << "Não há empresa nesta base. Digite um código novo para a primeira importação.";
    }

    void pickerWithoutCompanies() {
        QFETCH(bool, ok);
        QFETCH(QString, text);
        ImportForm f;
        f.service->companyList = {ok, ok ? QString() : "sem resposta", {}};
        f.form->btpEmpresa->click();
        // The picker is not opened, and focus goes back to the code field so the user can type the
        // code.
        QCOMPARE(ui.lastText(), text);
        QVERIFY(ui.pickers.isEmpty());
        QCOMPARE(focusName(), QStringLiteral("edtCdEmpresa"));
    }

    void tabOrder() {
        ImportForm f;
        // qt_tabwidget_tabbar is the name Qt gives a QTabWidget's own tab bar. The widgets on the
        // Cadastro tab are hidden here, so they are not in the ring.
        QCOMPARE(tabRing(f), (QStringList{"edtCdEmpresa", "btpEmpresa", "qt_tabwidget_tabbar",
                                          "tblArquivos", "btnAdicionar", "btnRemover", "btnSimular",
                                          "btnImportar", "txtRelatorio", "tblOcorrencias"}));
        // Backtab from the first widget wraps to the last, so the ring closes in both directions.
        QTest::keyClick(f.form->edtCdEmpresa, Qt::Key_Backtab);
        QCOMPARE(focusName(), QStringLiteral("tblOcorrencias"));
        // With a company loaded the Cadastro fields are enabled. The ring then runs through
        // edt_<key> for every datum, in the order of cadastro::data(), and ends at
        // btnGravarCadastro.
        f.service->companyList = {true, {}, {{"01", "Alfa Ltda."}}};
        f.service->loaded = done(kept());
        enterCompany(f, "01");
        openCadastro(f);
        QStringList cadastro{"edtCdEmpresa", "btpEmpresa", "qt_tabwidget_tabbar"};
        for (const cadastro::Datum& d : cadastro::data())
            cadastro << QStringLiteral("edt_") + QLatin1String(d.key);
        cadastro << "btnGravarCadastro";
        QCOMPARE(tabRing(f), cadastro);
    }

    void cadastroReadForTheCompany() {
        ImportForm f;
        f.service->loaded = done(kept());
        openCadastro(f);
        // No company: nothing to read.
        QCOMPARE(f.service->loads, 0);
        // With no company loaded, Save is disabled.
        QVERIFY(!f.form->panCadastro->btnGravar->isEnabled());
        // The Cadastro tab is already shown, so entering "5" reads it at once and loads becomes 1.
        enterCompany(f, "5");
        QCOMPARE(f.service->loads, 1);
        QCOMPARE(f.form->panCadastro->field("contador-nome")->text(),
                 QStringLiteral("Maria da Conceição Araújo"));
        QCOMPARE(f.form->panCadastro->field("escritorio-cnpj")->text(),
                 QStringLiteral("11444777000161"));
        QVERIFY(f.form->panCadastro->btnGravar->isEnabled());
        // Back and forth between the tabs: read once.
        f.form->pgcAbas->setCurrentIndex(0);
        openCadastro(f);
        QCOMPARE(f.service->loads, 1);
        // Another company: read again, only when the tab is shown.
        f.form->pgcAbas->setCurrentIndex(0);
        // A new company entered while the tab is hidden clears the old company's fields but defers
        // the read. loads stays at 1 until the tab is shown again, then becomes 2.
        enterCompany(f, "06");
        QCOMPARE(f.service->loads, 1);
        QCOMPARE(f.form->panCadastro->field("contador-nome")->text(), QString());
        openCadastro(f);
        QCOMPARE(f.service->loads, 2);
    }

    void cadastroNotRead() {
        ImportForm f;
        // A NotOffered load puts a status line naming the company "05" and quoting the service's
        // text. It also leaves the fields (cep among them) and Save disabled.
        f.service->loaded.status = RemoteCadastro::Status::NotOffered;
        f.service->loaded.message = QStringLiteral("o servidor não oferece o cadastro remoto.");
        enterCompany(f, "05");
        openCadastro(f);
        QCOMPARE(f.form->panCadastro->lblSituacao->text(),
                 QStringLiteral("Não foi possível ler os dados da empresa 05: o servidor não "
                                "oferece o cadastro remoto."));
        QVERIFY(!f.form->panCadastro->field("cep")->isEnabled());
        QVERIFY(!f.form->panCadastro->btnGravar->isEnabled());
    }

    // typed is written over the kept() values. sent is the one save call the service should get,
    // and an empty sent means that no call is made at all.
    void cadastroSaved_data() {
        QTest::addColumn<cadastro::Values>("typed");
        QTest::addColumn<RemoteCadastro::Status>("answer");
        QTest::addColumn<cadastro::Values>("sent"); // nothing: never reached the service
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        // Spaces around the phone number are trimmed and the CNPJ is cut down to its 14 digits.
        // Only these two changed keys are sent, none of the unchanged ones.
        QTest::newRow("the changed data alone, a CNPJ as its digits")
            << cadastro::Values{{"telefone", " 41 3333-4444 "},
                                {"tecnologia-cnpj", "11.222.333/0001-81"}}
            << RemoteCadastro::Status::Done
            << cadastro::Values{{"telefone", "41 3333-4444"}, {"tecnologia-cnpj", "11222333000181"}}
            << "Dados da empresa 05 gravados."
            << "btnGravarCadastro";
        // A bad CNPJ stops the whole save, so the valid cep change is not sent either. The message
        // quotes the digits only, and focus moves to the bad field.
        QTest::newRow("a CNPJ whose check digits are wrong")
            << cadastro::Values{{"cep", "80000000"}, {"escritorio-cnpj", "11.444.777/0001-62"}}
            << RemoteCadastro::Status::Done << cadastro::Values{}
            << "CNPJ do escritório inválido: 11444777000162"
            << "edt_escritorio-cnpj";
        // The length is counted on the text as typed: 15 characters against a maximum of 14.
        QTest::newRow("a CNPJ too long") << cadastro::Values{{"tecnologia-cnpj", "112223330001810"}}
                                         << RemoteCadastro::Status::Done << cadastro::Values{}
                                         << "CNPJ do fornecedor com 15 caracteres; o máximo é 14."
                                         << "edt_tecnologia-cnpj";
        QTest::newRow("nothing changed") << cadastro::Values{} << RemoteCadastro::Status::Done
                                         << cadastro::Values{} << "Nenhum dado foi alterado."
                                         << "btnGravarCadastro";
        // A refusal still counts as one call with the changed value. The message joins the company
        // code with the service's own text.
        QTest::newRow("refused by the server")
            << cadastro::Values{{"tecnologia-telefone", "4133334444"}}
            << RemoteCadastro::Status::Refused
            << cadastro::Values{{"tecnologia-telefone", "4133334444"}}
            << "Os dados da empresa 05 não foram gravados: Para cadastrar o fornecedor do "
               "sistema desta empresa informe também Fornecedor do sistema."
            << "btnGravarCadastro";
    }

    // Fields are set with setText and not typed. Space on the focused button presses it as a
    // keyboard user would.
    void cadastroSaved() {
        QFETCH(cadastro::Values, typed);
        QFETCH(RemoteCadastro::Status, answer);
        QFETCH(cadastro::Values, sent);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        ImportForm f;
        f.service->loaded = done(kept());
        f.service->saveAnswer.status = answer;
        f.service->saveAnswer.message = QStringLiteral(
            "Para cadastrar o fornecedor do sistema desta empresa informe também Fornecedor do "
            "sistema.");
        enterCompany(f, "05");
        openCadastro(f);
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            f.form->panCadastro->field(it.key())->setText(it.value());
        f.form->panCadastro->btnGravar->setFocus();
        QTest::keyClick(f.form->panCadastro->btnGravar, Qt::Key_Space);
        QCOMPARE(ui.lastText(), text);
        QCOMPARE(focusName(), focus);
        // saved collects the values of each save call, so each row expects either no call or
        // exactly one.
        QCOMPARE(f.service->saved,
                 sent.isEmpty() ? QList<cadastro::Values>{} : QList<cadastro::Values>{sent});
        // Only the first row is Done with something sent. After that save the field shows the CNPJ
        // as its bare digits.
        if (answer == RemoteCadastro::Status::Done && !sent.isEmpty())
            QCOMPARE(f.form->panCadastro->field("tecnologia-cnpj")->text(),
                     QStringLiteral("11222333000181"));
    }
};

// QTEST_MAIN supplies main. The .moc include is needed because a Q_OBJECT class is defined in this
// .cpp.
QTEST_MAIN(TstImportForm)
#include "tst_importform.moc"
