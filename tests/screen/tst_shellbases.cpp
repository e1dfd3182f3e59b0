// The shell's base: asked for when the server offers several, remembered
// for the user, shown in the title, and changed from the menu only once the
// open screens have closed; the screens' look-ups follow it. And the
// screens its menu offers by default.
#include "db/bases.h"
#include "db/dbgeral.h"
#include "demo/demo.h"
#include "server/socketserver.h"
#include "shell/basechoice.h"
#include "shell/shellwindow.h"
#include "suite/widgets/scriptedpresenter.h"
#include "tests/support/clientconfig.h"
#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TstShellBases : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<server::SocketServer> srv;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        const db::Bases bases(dir.filePath("bases"), dir.filePath("padrao.db"));
        for (const QString& url :
             {dir.filePath("padrao.db"), bases.create("norte"), bases.create("sul")}) {
            {
                QSqlDatabase d = db::open(url, "fill");
                db::applyMigrations(d);
                demo::makeDemo(d, 50);
                d.close();
            }
            QSqlDatabase::removeDatabase("fill");
        }
        server::SocketServerOptions o;
        o.databaseUrl = dir.filePath("padrao.db");
        o.bases = dir.filePath("bases");
        o.port = 0;
        srv = std::make_unique<server::SocketServer>(o);
        QString why;
        QVERIFY2(srv->start(why), qPrintable(why));
        // Nothing remembered from an earlier run.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "gerarqprev", "suite-shell").clear();
    }

    void chosenRememberedAndChanged() {
        const ClientConfigFor cfg(srv->port(),
                                  [&](suite::Config& c) { c.bases = dir.filePath("bases"); });
        suite::ScriptedPresenter presenter;
        presenter.answerPick(2); // (padrão), norte, sul
        {
            ShellWindow w(dir.path(), {});
            QVERIFY(w.chooseBase(false));
            QCOMPARE(presenter.pickers.size(), 1);
            QCOMPARE(presenter.pickers[0].list.rows.size(), 4); // and "(nova base...)"
            QCOMPARE(presenter.pickers[0].list.rows[2].value(0), QString("sul"));
            QVERIFY(presenter.pickers[0].list.rows[2].value(1).startsWith("01 "));
            QVERIFY2(w.windowTitle().endsWith("Base de dados: sul"), qPrintable(w.windowTitle()));
            QCOMPARE(suite::config().base, QString("sul"));
            QVERIFY(db::dtmDBGeral::dtbGeral().databaseName().endsWith("sul.db"));
        }
        // The next start takes the remembered base without asking.
        {
            ShellWindow w(dir.path(), {});
            QVERIFY(w.chooseBase(false));
            QCOMPARE(presenter.pickers.size(), 1);
            QVERIFY(w.windowTitle().endsWith("Base de dados: sul"));

            // From the menu: the open screens close first, then the pick.
            auto* screen = w.mdiArea()->addSubWindow(new QWidget);
            screen->show();
            presenter.answerPick(1);
            QVERIFY(w.chooseBase(true));
            QVERIFY(w.mdiArea()->subWindowList().isEmpty());
            QVERIFY(w.windowTitle().endsWith("Base de dados: norte"));
            QCOMPARE(basechoice::remembered(), QString("norte"));
        }
        db::dtmDBGeral::close();
    }

    // A screen that refuses to close (a run under way) keeps the shell open.
    void shellStaysWhileAScreenWillNotClose() {
        struct Busy : QWidget {
            bool busy = true;
            void closeEvent(QCloseEvent* e) override { busy ? e->ignore() : e->accept(); }
        };
        ShellWindow w(dir.path(), {});
        w.show();
        auto* screen = new Busy;
        w.mdiArea()->addSubWindow(screen)->show();
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
        screen->busy = false;
        QVERIFY(w.close());
    }

    // From the menu, a new base made by the server under the name typed;
    // a name the server refuses makes nothing and keeps the base in use.
    void newBaseFromTheMenu_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("made"); // empty: refused
        QTest::newRow("a plain name, kept in lower case") << "Cliente-Novo"
                                                          << "cliente-novo";
        QTest::newRow("one that exists") << "norte"
                                         << "";
        QTest::newRow("a blank in it") << "a b"
                                       << "";
        QTest::newRow("a way up") << "../fora"
                                  << "";
    }
    void newBaseFromTheMenu() {
        QFETCH(QString, typed);
        QFETCH(QString, made);
        const ClientConfigFor cfg(srv->port());
        suite::ScriptedPresenter presenter;
        ShellWindow w(dir.path(), {});
        const int before = int(basechoice::offered().names.size());
        presenter.answerPick(before); // the row after the bases
        presenter.answerText(typed);
        QCOMPARE(w.chooseBase(true), !made.isEmpty());
        QCOMPARE(presenter.asked.size(), 1);
        const QStringList now = basechoice::offered().names;
        if (made.isEmpty()) {
            QVERIFY2(presenter.lastText().startsWith("A base " + typed + " não foi criada: "),
                     qPrintable(presenter.lastText()));
            QCOMPARE(int(now.size()), before);
            return;
        }
        QVERIFY(now.contains(made));
        QVERIFY(QFile::exists(dir.filePath("bases/" + made + ".db")));
        QCOMPARE(suite::config().base, made);
        QVERIFY(w.windowTitle().endsWith("Base de dados: " + made));
        db::dtmDBGeral::close();
    }

    // Both screens are in the menu by default; the import opens from it and
    // picks among the companies of the base its connection names.
    void importScreenFromTheMenu() {
        const ClientConfigFor cfg(srv->port(), [&](suite::Config& c) {
            c.bases = dir.filePath("bases");
            c.base = QStringLiteral("sul");
        });
        suite::ScriptedPresenter presenter;
        qunsetenv("GERARQPREV_SHELL_SCREENS");
        ShellWindow w(QStringLiteral(GERARQPREV_PACKAGE_DIR), ShellWindow::configuredScreens());
        QVERIFY(w.findChild<QAction*>("Pkg_klt40500"));
        auto* open = w.findChild<QAction*>("Pkg_klt40510");
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("KLT40510 - Importar livros contábeis (ECD)"));
        open->trigger();
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
        QWidget* screen = w.mdiArea()->subWindowList()[0]->widget();
        QCOMPARE(screen->objectName(), QStringLiteral("frmImportarEcd"));
        QVERIFY2(presenter.messages.isEmpty(), qPrintable(presenter.lastText()));

        presenter.answerPick(0);
        screen->findChild<QToolButton*>("btpEmpresa")->click();
        QCOMPARE(presenter.pickers.size(), 1);
        // Every base holds the demonstration company: one row, not one per base.
        QCOMPARE(presenter.pickers[0].list.rows.size(), 1);
        const QString company = presenter.pickers[0].list.rows[0].value(0);
        QCOMPARE(screen->findChild<QLineEdit*>("edtCdEmpresa")->text(), company);

        // Its Cadastro tab reads and keeps through the same server.
        screen->findChild<QTabWidget*>("pgcAbas")->setCurrentIndex(1);
        auto* cep = screen->findChild<QLineEdit*>("edt_cep");
        QVERIFY(cep->isEnabled());
        cep->setText(QStringLiteral("80010-000"));
        screen->findChild<QPushButton*>("btnGravarCadastro")->click();
        QCOMPARE(presenter.lastText(),
                 QStringLiteral("Dados da empresa %1 gravados.").arg(company));

        open->trigger();
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
    }
};

QTEST_MAIN(TstShellBases)
#include "tst_shellbases.moc"
