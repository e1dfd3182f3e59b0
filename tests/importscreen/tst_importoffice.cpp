// The office's path, end to end: at a workstation that reaches only the
// server, a base is made for a new client and the import screen brings its
// books into it over the suite's connection, and the company's file is then generated
// through the same server and passes the validator. With GERARQPREV_FOTO
// set, the screen is photographed there after the import (docs/importar.md).
#include "cli/commands.h"
#include "importfixture.h"
#include "importscreen/importrun.h"
#include "importscreen/netimportservice.h"
#include "server/socketserver.h"
#include "suite/net/netconnection.h"
#include "suite/widgets/scriptedpresenter.h"
#include "tests/support/clientconfig.h"
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class TstImportOffice : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<server::SocketServer> srv;

    static int cli(const QStringList& args, QString& said) {
        QTextStream out(&said), err(&said);
        return cli::runMain(args, out, err);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        server::SocketServerOptions o;
        o.databaseUrl = dir.filePath("padrao.db");
        o.bases = dir.filePath("bases");
        o.port = 0;
        srv = std::make_unique<server::SocketServer>(o);
        QString why;
        QVERIFY2(srv->start(why), qPrintable(why));
    }

    void booksInFromTheScreenThenTheFile() {
        // The client's base, made by the server for the workstation (the
        // shell's "(nova base...)").
        {
            const ClientConfigFor cfg(srv->port());
            suite::TNetConnection net(QStringLiteral("KLT40500.rdmGerArqPrev"));
            QList<suite::RemoteArg> name{suite::RemoteArg::text(QStringLiteral("Cliente-05"))};
            const suite::RemoteResult made =
                net.AppServer().call(QString::fromLatin1(suite::kCreateBase), name);
            QVERIFY2(made.ok(), qPrintable(made.message));
        }
        const ClientConfigFor cfg(srv->port(),
                                  [](suite::Config& c) { c.base = QStringLiteral("cliente-05"); });
        suite::ScriptedPresenter ui;
        const TestBooks& b = testBooks();
        auto form = std::make_unique<importscreen::TfrmImportarEcd>(
            std::make_unique<importscreen::NetImportService>());
        form->resize(form->sizeHint().expandedTo(QSize(860, 600)));
        form->show();
        QApplication::setActiveWindow(form.get());
        ui.answerOpen({b.q3, b.q1, b.q4, b.q2});
        form->btnAdicionar->click();
        form->edtCdEmpresa->setText(QStringLiteral("5"));

        form->btnImportar->click();
        auto* run = form->findChild<importscreen::ImportRun*>();
        QVERIFY(run);
        QSignalSpy finished(run, &importscreen::ImportRun::finished);
        QVERIFY(finished.wait(60000));
        QTRY_VERIFY(!form->running());
        const QString report = form->txtRelatorio->toPlainText();
        QVERIFY2(report.contains(QStringLiteral("Livros importados para a empresa 05.")),
                 qPrintable(report + ui.lastText()));
        QVERIFY2(report.contains(QStringLiteral("4 livros de 01/01/2025 a 31/12/2025")),
                 qPrintable(report));
        // The company the import created is named now.
        QCOMPARE(form->edtNmEmpresa->text(),
                 QStringLiteral("Indústria e Comércio de Peças Paulista Ltda."));
        if (const QString photo = qEnvironmentVariable("GERARQPREV_FOTO"); !photo.isEmpty()) {
            QTest::qWait(200); // lets the window system paint what the run left
            QVERIFY(form->window()->grab().save(photo));
        }

        // The file, through the same server, in the same base.
        const QString file = dir.filePath("MANAD-05.txt");
        QString said;
        QCOMPARE(cli({"gerar", "--servidor", QStringLiteral("127.0.0.1:%1").arg(srv->port()),
                      "--base", "cliente-05", "--empresa", "05", "--inicio", "01/01/2025", "--fim",
                      "31/12/2025", "--apuracao", "31/12/2025", "--saida", file, "--silencioso"},
                     said),
                 int(cli::ExitOk));
        QCOMPARE(cli({"validar", file}, said), 0);
    }
};

QTEST_MAIN(TstImportOffice)
#include "tst_importoffice.moc"
