/*
 * Starts the shell: sets up the application, reads the --abrir and --pacotes options, settles the
 * package folder, shows a ShellWindow with the configured screens and queues each screen asked for
 * on the command line to open once the event loop runs.
 */
#include "shell/shellwindow.h"
#include "suite/data/dbdefault.h"
#include "suite/widgets/brazilianlocale.h"
#include "suite/widgets/guipresenter.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    suite::installDatabaseDefault();
    QApplication::setApplicationName(QStringLiteral("suite-shell"));
    suite::useBrazilianPortuguese();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Moldura das telas da suíte contábil."));
    QApplication::setApplicationVersion(QStringLiteral(GERARQPREV_VERSION));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption open(QStringLiteral("abrir"),
                            QStringLiteral("Abre a tela do pacote ao iniciar."),
                            QStringLiteral("pacote"));
    QCommandLineOption dir(QStringLiteral("pacotes"),
                           QStringLiteral("Pasta dos pacotes (padrão: a pasta de bibliotecas "
                                          "da instalação, senão ../lib do programa)."),
                           QStringLiteral("pasta"));
    parser.addOption(open);
    parser.addOption(dir);
    parser.process(app);

    // Installed only after process(), which may already have ended the program for --help or
    // --version; a presenter already installed is kept.
    suite::installGuiPresenterIfNone();

    // Precedence: the --pacotes option, then GERARQPREV_PACKAGE_DIR, then the installed folder,
    // then ../lib.
    QString packageDir = parser.value(dir);
    if (packageDir.isEmpty())
        packageDir = qEnvironmentVariable("GERARQPREV_PACKAGE_DIR");
    if (packageDir.isEmpty()) {
        // Installed, the packages sit in the private library folder; in a
        // build tree, in lib/ beside bin/.
        const QDir programs(QApplication::applicationDirPath());
        packageDir = programs.filePath(QStringLiteral(GERARQPREV_INSTALLED_PACKAGE_DIR));
        // The ../lib fallback is not checked; a wrong folder shows up as a load error when a
        // screen opens.
        if (!QDir(packageDir).exists())
            packageDir = programs.filePath(QStringLiteral("../lib"));
    }

    // cleanPath folds a path such as bin/../lib into lib.
    ShellWindow w(QDir::cleanPath(packageDir), ShellWindow::configuredScreens());
    w.resize(1180, 800);
    w.show();
    // A zero timer runs after exec() starts, so each IniProc runs with the window shown and the
    // event loop going; screens open in the order given. Capturing w by reference holds because w
    // outlives exec().
    for (const QString& p : parser.values(open))
        QTimer::singleShot(0, &w, [&w, p] { w.openScreen(p); });
    return QApplication::exec();
}
