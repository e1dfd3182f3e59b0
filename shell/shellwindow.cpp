/*
 * The desktop frame of the suite: an MDI area for the screens, a menu with one action per
 * ScreenEntry, the base choice and exit, and a window-arrangement menu. Packages load on first use
 * through load(), cached in loaded_ by package name; their Initialize and SetShellContext run once
 * at load, while openScreen() calls IniProc on every open. chooseBase() and closeEvent() both
 * close the screens first and stop when one refuses. The destructor closes the screens and deletes
 * the MDI area before calling each package's Finalize.
 */
#include "shell/shellwindow.h"
#include "shell/basechoice.h"
#include "suite/core/presenter.h"
#include <QCloseEvent>
#include <QDir>
#include <QLibrary>
#include <QMdiArea>
#include <QMenuBar>
#include <exception>

namespace {
using VoidFn = void (*)();
using ContextFn = void (*)(QMdiArea*);
} // namespace

ShellWindow::ShellWindow(QString packageDir, QList<ScreenEntry> screens, QWidget* parent)
    : QMainWindow(parent), packageDir_(std::move(packageDir)), screens_(std::move(screens)) {
    setObjectName(QStringLiteral("frmShell"));
    setWindowTitle(QStringLiteral("Suíte contábil"));
    area_ = new QMdiArea(this);
    area_->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(area_);

    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Telas"));
    for (const ScreenEntry& s : screens_) {
        QAction* a = menu->addAction(s.caption);
        // The package name as object name lets each action be found by it with findChild.
        a->setObjectName(s.package);
        connect(a, &QAction::triggered, this, [this, p = s.package] { openScreen(p); });
    }
    menu->addSeparator();
    QAction* base = menu->addAction(QStringLiteral("&Base de dados..."));
    base->setObjectName(QStringLiteral("actBase"));
    connect(base, &QAction::triggered, this, [this] { chooseBase(true); });
    menu->addSeparator();
    // close() goes through closeEvent(), so an open screen can keep the shell open.
    connect(menu->addAction(QStringLiteral("&Sair")), &QAction::triggered, this, &QWidget::close);
    QMenu* windows = menuBar()->addMenu(QStringLiteral("&Janelas"));
    connect(windows->addAction(QStringLiteral("&Cascata")), &QAction::triggered, area_,
            &QMdiArea::cascadeSubWindows);
    connect(windows->addAction(QStringLiteral("&Lado a lado")), &QAction::triggered, area_,
            &QMdiArea::tileSubWindows);
}

ShellWindow::~ShellWindow() {
    // Screens go before the code that runs them is unloaded.
    area_->closeAllSubWindows();
    // Deleted here rather than by QMainWindow's own destructor, which runs after this body, so the
    // screens' widgets are gone before any Finalize runs.
    delete area_;
    area_ = nullptr;
    for (QLibrary* lib : std::as_const(loaded_)) {
        // Finalize is optional; a package without it is just released.
        if (auto fin = reinterpret_cast<VoidFn>(lib->resolve("Finalize")))
            fin();
        // Left mapped: a package's Qt objects (deferred deletes, statics)
        // may still refer to its code until the process ends.
        delete lib;
    }
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    area_->closeAllSubWindows();
    // A sub-window that ignores its close stays in the list, which is how a screen refuses.
    if (!area_->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool ShellWindow::chooseBase(bool ask) {
    if (ask) {
        // A screen must not keep working in the base it was opened in.
        area_->closeAllSubWindows();
        // One refusing screen cancels the switch before the user is asked anything.
        if (!area_->subWindowList().isEmpty())
            return false;
    }
    const std::optional<QString> base = basechoice::choose(this, ask);
    // Cancelled or refused: configuration and title stay as they were.
    if (!base)
        return false;
    QString why;
    // A failure here only warns: use() has already switched the configured base, so the title
    // still changes and true is returned.
    if (!basechoice::use(*base, why))
        suite::presenter().message(
            QStringLiteral("As consultas das telas (empresas, contas) não alcançam a base "
                           "%1 neste computador: %2. Configure banco/bases com a pasta ou o "
                           "banco PostgreSQL das bases.")
                .arg(base->isEmpty() ? QStringLiteral("(padrão)") : *base, why),
            suite::MsgType::Warning, suite::mbOK, this);
    setWindowTitle(QStringLiteral("Suíte contábil — %1").arg(basechoice::label(*base)));
    return true;
}

QList<ScreenEntry> ShellWindow::configuredScreens() {
    const QString env = qEnvironmentVariable("GERARQPREV_SHELL_SCREENS");
    if (env.isEmpty())
        return {{QStringLiteral("Pkg_klt40500"),
                 QStringLiteral("KLT40500 - Gerar Arquivo Previdência Social")},
                {QStringLiteral("Pkg_klt40510"),
                 QStringLiteral("KLT40510 - Importar livros contábeis (ECD)")}};
    QList<ScreenEntry> out;
    // Empty items between semicolons are skipped.
    for (const QString& item : env.split(u';', Qt::SkipEmptyParts)) {
        const QString pkg = item.section(u'=', 0, 0).trimmed();
        // section(u'=', 1) keeps everything after the first '=', so a caption may contain '='; an
        // empty caption falls back to the package name. "Pkg_a=A=B;Pkg_b" gives (Pkg_a, "A=B") and
        // (Pkg_b, "Pkg_b").
        const QString caption = item.section(u'=', 1).trimmed();
        out.append({pkg, caption.isEmpty() ? pkg : caption});
    }
    return out;
}

QLibrary* ShellWindow::load(const QString& package, QString& error) {
    // value() gives nullptr for a package not yet loaded.
    if (QLibrary* lib = loaded_.value(package))
        return lib;
    // QLibrary adds the platform's library prefix and suffix to the base name.
    auto* lib = new QLibrary(QDir(packageDir_).filePath(package));
    // PreventUnloadHint keeps the code mapped after the QLibrary object is deleted, which the
    // destructor relies on.
    lib->setLoadHints(QLibrary::PreventUnloadHint);
    if (!lib->load()) {
        error = lib->errorString();
        delete lib;
        return nullptr;
    }
    auto init = reinterpret_cast<VoidFn>(lib->resolve("Initialize"));
    auto context = reinterpret_cast<ContextFn>(lib->resolve("SetShellContext"));
    // IniProc is checked before Initialize, so a package without it is never initialized.
    if (!lib->resolve("IniProc")) {
        error = QStringLiteral("o pacote não exporta IniProc");
        delete lib;
        return nullptr;
    }
    if (init)
        init();
    if (context)
        context(area_);
    // Only a successful load is cached; a failed one is tried again on the next open.
    loaded_.insert(package, lib);
    return lib;
}

bool ShellWindow::openScreen(const QString& package) {
    QString error;
    QLibrary* lib = load(package, error);
    if (!lib) {
        suite::presenter().message(
            QStringLiteral("Não foi possível carregar o pacote %1: %2").arg(package, error),
            suite::MsgType::Error, suite::mbOK, this);
        return false;
    }
    try {
        // Only exceptions derived from std::exception are caught and shown; any other leaves this
        // method.
        reinterpret_cast<VoidFn>(lib->resolve("IniProc"))();
        return true;
    } catch (const std::exception& e) {
        suite::presenter().message(QString::fromUtf8(e.what()), suite::MsgType::Error, suite::mbOK,
                                   this);
    }
    return false;
}
