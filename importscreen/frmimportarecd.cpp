/*
 * Builds the ECD import screen on the suite's general form. A company row (code, picker and name)
 * sits above two tabs. The Livros tab holds the chosen files, their reading order and problems,
 * the simulate and import buttons, a progress panel, the report and the findings. The Cadastro tab
 * holds the company's extra data. startRun hands the files and options to an ImportRun, whose
 * progressed, found and finished signals feed the bar, the findings model and onFinished, which
 * frees the run. While a run is going, setRunning keeps the company, file and start controls
 * disabled and FormClose refuses to close.
 */
#include "importscreen/frmimportarecd.h"
#include "importscreen/booklistmodel.h"
#include "importscreen/cadastropanel.h"
#include "importscreen/findingsmodel.h"
#include "importscreen/importrun.h"
#include "importscreen/runtexts.h"
#include "importscreen/tablecsv.h"
#include "suite/core/abort.h"
#include "suite/core/presenter.h"
#include "suite/core/utils.h"
#include "suite/widgets/btnpesquisa.h"
#include "suite/widgets/formlook.h"
#include "suite/widgets/guarded.h"
#include "suite/widgets/guipresenter.h"
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace importscreen {
namespace {

// These are the form's fixed size in pixels; the right-hand strip kMenuWidth wide holds the
// suite's menu panel, and the rest holds the data group.
constexpr int kWidth = 860, kHeight = 600, kMenuWidth = 58;

template <class W> W* make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* caption(QWidget* parent, const char* name, const QString& text, QWidget* buddy) {
    auto* l = make<QLabel>(parent, name);
    l->setText(text);
    l->setFont(suite::captionFont(true));
    l->setBuddy(buddy);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = make<QPushButton>(parent, name);
    b->setText(text);
    b->setAutoDefault(false);
    return b;
}

QTableView* table(QWidget* parent, const char* name) {
    auto* t = make<QTableView>(parent, name);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control.
    t->setTabKeyNavigation(false);
    t->verticalHeader()->hide();
    // One line of text a row: more books and findings in view.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Never returns: after focusing the control and warning, it throws EAbort, so code after a
// refuse() call runs only when the check passed.
[[noreturn]] void refuse(const QString& text, QWidget* focus) {
    focus->setFocus(Qt::OtherFocusReason);
    suite::presenter().message(text, suite::MsgType::Warning, suite::mbOK, focus->window());
    throw suite::EAbort();
}

} // namespace

TfrmImportarEcd::TfrmImportarEcd(std::unique_ptr<ImportService> service, QWidget* parent)
    : suite::TfrmRotiGeral(parent), service_(std::move(service)) {
    setObjectName(QStringLiteral("frmImportarEcd"));
    setWindowTitle(QStringLiteral("Importar livros contábeis (ECD)"));
    // The suite's form, wider and taller for the tables.
    setFixedSize(kWidth, kHeight);
    // The data group sits on the left, the menu strip on the right, and the screen code in the
    // menu's bottom 22 pixels.
    grbDadosRel->setGeometry(0, 0, kWidth - kMenuWidth, kHeight);
    panMenu->setGeometry(kWidth - kMenuWidth, 0, kMenuWidth, kHeight);
    lblCodTela->setGeometry(0, kHeight - 22, kMenuWidth, 16);
    lblCodTela->setText(QStringLiteral("KLT40510"));
    sbtConfirma->setToolTip(QStringLiteral("Importar"));
    // The screen has no report of its own.
    for (QWidget* b : {static_cast<QWidget*>(sbtPrint), static_cast<QWidget*>(sbtPreview),
                       static_cast<QWidget*>(sbtSalvarComo), static_cast<QWidget*>(sbtReportEdit)})
        b->hide();

    auto* column = new QVBoxLayout(grbDadosRel);
    auto* company = new QHBoxLayout;
    // buildCompany creates the controls before they are laid out in one row, where the name edit
    // takes the spare width.
    buildCompany(grbDadosRel);
    company->addWidget(lblEmpresa);
    company->addWidget(edtCdEmpresa);
    company->addWidget(btpEmpresa);
    company->addWidget(edtNmEmpresa, 1);
    column->addLayout(company);

    pgcAbas = make<QTabWidget>(grbDadosRel, "pgcAbas");
    pgcAbas->addTab(buildBooks(), QStringLiteral("&Livros"));
    // The panel is created only after service_ is set, since it keeps a reference to *service_.
    panCadastro = new CadastroPanel(*service_, pgcAbas);
    pgcAbas->addTab(panCadastro, QStringLiteral("Ca&dastro"));
    column->addWidget(pgcAbas, 1);

    sdgCsv.Title = QStringLiteral("Salvar as ocorrências");
    sdgCsv.Filter = QStringLiteral("Planilha CSV [*.csv]|*.csv|Todos os arquivos [*.*]|*.*");
    sdgCsv.DefaultExt = QStringLiteral("csv");

    // Handlers are bound once every control exists; setRunning(false) then hides the progress
    // panel and disables Cancel and Esc before createForm().
    bindHandlers();
    setTabOrders();
    setRunning(false);
    createForm();
}

TfrmImportarEcd::~TfrmImportarEcd() {
    // A run still going stops before the service it calls goes away, and
    // the controls the base class destroys later (a focus leaving the code,
    // a tab going) call nothing of this part of the form.
    delete run_;
    disconnect(edtCdEmpresa, nullptr, this, nullptr);
    disconnect(pgcAbas, nullptr, this, nullptr);
}

void TfrmImportarEcd::buildCompany(QWidget* parent) {
    edtCdEmpresa = make<QLineEdit>(parent, "edtCdEmpresa");
    // Company codes are at most two characters, matching the width of 2 that companyEntered and
    // startRun pass to suite::Ajusta.
    edtCdEmpresa->setMaxLength(2);
    edtCdEmpresa->setFixedWidth(30);
    edtCdEmpresa->setFont(suite::captionFont(false));
    suite::paintBase(edtCdEmpresa, suite::kInfoBackground);
    lblEmpresa = caption(parent, "lblEmpresa", QStringLiteral("&Empresa"), edtCdEmpresa);
    btpEmpresa = make<suite::TBtnPesquisa>(parent, "btpEmpresa");
    btpEmpresa->setFixedSize(21, 21);
    btpEmpresa->Associate = edtCdEmpresa;
    btpEmpresa->Title = QStringLiteral("Empresa");
    // Reached with Tab too: the companies are picked from the server's list.
    btpEmpresa->setFocusPolicy(Qt::TabFocus);
    edtNmEmpresa = make<QLineEdit>(parent, "edtNmEmpresa");
    // The name is display only: it is disabled, never focused and filled by companyEntered.
    edtNmEmpresa->setEnabled(false);
    edtNmEmpresa->setFocusPolicy(Qt::NoFocus);
    edtNmEmpresa->setFont(suite::captionFont(false));
    suite::paintBase(edtNmEmpresa, palette().color(QPalette::Button));
}

QWidget* TfrmImportarEcd::buildBooks() {
    auto* page = make<QWidget>(nullptr, "tabLivros");
    auto* column = new QVBoxLayout(page);

    // The model is parented to the form rather than the page.
    books_ = new BookListModel(this);
    tblArquivos = table(page, "tblArquivos");
    tblArquivos->setModel(books_);
    tblArquivos->setMinimumHeight(120);
    column->addWidget(
        caption(page, "lblArquivos", QStringLiteral("Ar&quivos da ECD"), tblArquivos));
    auto* files = new QHBoxLayout;
    files->addWidget(tblArquivos, 1);
    auto* fileButtons = new QVBoxLayout;
    btnAdicionar = button(page, "btnAdicionar", QStringLiteral("&Adicionar..."));
    btnRemover = button(page, "btnRemover", QStringLiteral("&Remover"));
    fileButtons->addWidget(btnAdicionar);
    fileButtons->addWidget(btnRemover);
    fileButtons->addStretch();
    files->addLayout(fileButtons);
    column->addLayout(files, 2);
    lblOrdem = make<QLabel>(page, "lblOrdem");
    lblOrdem->setWordWrap(true);
    column->addWidget(lblOrdem);

    auto* run = new QHBoxLayout;
    btnSimular = button(page, "btnSimular", QStringLiteral("&Simular"));
    btnSimular->setToolTip(QStringLiteral("Lê, confere e concilia os livros sem gravar nada"));
    btnImportar = button(page, "btnImportar", QStringLiteral("&Importar"));
    run->addWidget(btnSimular);
    run->addWidget(btnImportar);
    panBarra = make<QFrame>(page, "panBarra");
    panBarra->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* bar = new QGridLayout(panBarra);
    bar->setContentsMargins(6, 2, 6, 2);
    lblBarra = make<QLabel>(panBarra, "lblBarra");
    lblBarra->setFont(suite::captionFont(true));
    prgBarra = make<QProgressBar>(panBarra, "prgBarra");
    prgBarra->setRange(0, 100);
    prgBarra->setTextVisible(false);
    prgBarra->setFixedHeight(16);
    sbtCancelar = button(panBarra, "sbtCancelar", QStringLiteral("Cancelar"));
    bar->addWidget(lblBarra, 0, 0);
    bar->addWidget(prgBarra, 1, 0);
    bar->addWidget(sbtCancelar, 0, 1, 2, 1);
    bar->setColumnStretch(0, 1);
    run->addWidget(panBarra, 1);
    // The buttons keep their size while the panel is hidden.
    run->addStretch();
    column->addLayout(run);

    txtRelatorio = make<QPlainTextEdit>(page, "txtRelatorio");
    txtRelatorio->setReadOnly(true);
    txtRelatorio->setTabChangesFocus(true);
    txtRelatorio->setMinimumHeight(80);
    column->addWidget(caption(page, "lblRelatorio", QStringLiteral("Resul&tado"), txtRelatorio));
    column->addWidget(txtRelatorio, 2);

    findings_ = new FindingsModel(this);
    // The findings table views the model through a sorting proxy on kSortRole; saveCsv writes this
    // proxy, so the CSV follows the order on screen.
    sortedFindings_ = new QSortFilterProxyModel(this);
    sortedFindings_->setSourceModel(findings_);
    sortedFindings_->setSortRole(FindingsModel::kSortRole);
    tblOcorrencias = table(page, "tblOcorrencias");
    tblOcorrencias->setModel(sortedFindings_);
    tblOcorrencias->setSortingEnabled(true);
    // Unsorted until the user asks: the import's own order.
    tblOcorrencias->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    auto* findingsHead = new QHBoxLayout;
    lblOcorrencias =
        caption(page, "lblOcorrencias", QStringLiteral("&Ocorrências"), tblOcorrencias);
    btnSalvarCsv = button(page, "btnSalvarCsv", QStringLiteral("Salvar &CSV..."));
    findingsHead->addWidget(lblOcorrencias, 1);
    findingsHead->addWidget(btnSalvarCsv);
    column->addLayout(findingsHead);
    column->addWidget(tblOcorrencias, 2);
    return page;
}

void TfrmImportarEcd::bindHandlers() {
    // on() routes a signal's handler through suite::handler. textEdited is connected directly, and
    // the tab change wraps load() in suite::guarded instead.
    const auto on = [this](auto* sender, auto signal, auto fn) {
        connect(sender, signal, this, suite::handler(this, fn));
    };
    on(edtCdEmpresa, &QLineEdit::editingFinished, [this] { companyEntered(); });
    // textEdited fires only for the user's typing, not for setText, so typing clears the name and
    // detaches the panel until editingFinished looks the code up again.
    connect(edtCdEmpresa, &QLineEdit::textEdited, this, [this] {
        edtNmEmpresa->clear();
        panCadastro->setCompany(QString());
    });
    on(btpEmpresa, &QToolButton::clicked, [this] { pickCompany(); });
    on(btnAdicionar, &QPushButton::clicked, [this] { addFiles(); });
    on(btnRemover, &QPushButton::clicked, [this] { removeFile(); });
    // With WidgetShortcut, Delete removes a file only while the file table itself has focus.
    auto* del =
        new QShortcut(QKeySequence::Delete, tblArquivos, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, suite::handler(this, [this] { removeFile(); }));
    on(btnSimular, &QPushButton::clicked, [this] { startRun(true); });
    on(btnImportar, &QPushButton::clicked, [this] { startRun(false); });
    on(sbtConfirma, &QToolButton::clicked, [this] { startRun(false); });
    on(sbtCancelar, &QPushButton::clicked, [this] { cancelRun(); });
    escCancela_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr,
                                Qt::WidgetWithChildrenShortcut);
    // Esc clicks Cancel, and setRunning enables this shortcut only during a run, so Esc does
    // nothing otherwise.
    connect(escCancela_, &QShortcut::activated, sbtCancelar, &QPushButton::click);
    on(btnSalvarCsv, &QPushButton::clicked, [this] { saveCsv(); });
    connect(pgcAbas, &QTabWidget::currentChanged, this, [this](int index) {
        // Switching to Cadastro reads the company's data; load() does nothing if it is already
        // read or no company is set.
        if (pgcAbas->widget(index) == panCadastro)
            suite::guarded(this, [this] { panCadastro->load(); });
    });
}

QList<QWidget*> TfrmImportarEcd::tabChain() const {
    // The chain depends on the tab shown, and focusNextPrevChild rebuilds it on each Tab to close
    // the ring.
    QList<QWidget*> chain = {edtCdEmpresa, btpEmpresa, pgcAbas->tabBar()};
    if (pgcAbas->currentWidget() == panCadastro)
        return chain + panCadastro->tabChain();
    return chain + QList<QWidget*>{tblArquivos,  btnAdicionar,   btnRemover,
                                   btnSimular,   btnImportar,    sbtCancelar,
                                   txtRelatorio, tblOcorrencias, btnSalvarCsv};
}

void TfrmImportarEcd::setTabOrders() {
    // At construction the Livros tab is current, so this links the book controls; the cadastro
    // chain is then linked from the tab bar as well.
    const QList<QWidget*> books = tabChain();
    for (qsizetype i = 0; i + 1 < books.size(); ++i)
        setTabOrder(books[i], books[i + 1]);
    const QList<QWidget*> cadastro = panCadastro->tabChain();
    setTabOrder(pgcAbas->tabBar(), cadastro.front());
    for (qsizetype i = 0; i + 1 < cadastro.size(); ++i)
        setTabOrder(cadastro[i], cadastro[i + 1]);
}

// The ring closes here: past the last control of the tab shown comes the
// company code again, whatever else the toolkit's chain holds.
bool TfrmImportarEcd::focusNextPrevChild(bool next) {
    QList<QWidget*> chain = tabChain();
    // Hidden, disabled or untabbable controls are dropped first, so during a run the ring ends at
    // the last control still reachable.
    chain.removeIf([](QWidget* w) {
        return !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus);
    });
    QWidget* now = focusWidget();
    // Focus is moved here only at either end of the ring; elsewhere the base class follows the tab
    // order set in setTabOrders.
    if (!chain.isEmpty() && now == (next ? chain.back() : chain.front())) {
        (next ? chain.front() : chain.back())
            ->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return suite::TfrmRotiGeral::focusNextPrevChild(next);
}

void TfrmImportarEcd::FormClose(QObject* Sender, suite::TCloseAction& Action) {
    if (running()) {
        suite::presenter().message(
            QStringLiteral("A importação está em andamento: clique em Cancelar e aguarde o seu "
                           "fim antes de fechar a tela."),
            suite::MsgType::Warning, suite::mbOK, this);
        // caNone keeps the form open and leaves the run going.
        Action = suite::TCloseAction::caNone;
        return;
    }
    suite::TfrmRotiGeral::FormClose(Sender, Action);
}

// ---- Company ----

const CompanyList& TfrmImportarEcd::companies(bool refresh) {
    // Asked once unless the user asks again (the picker): a server that
    // does not answer costs its timeout each time.
    if (refresh || !companies_)
        companies_ = service_->companies();
    return *companies_;
}

void TfrmImportarEcd::companyEntered() {
    // The code goes through suite::Ajusta with width 2 and is written back only if that changed
    // it.
    const QString code = suite::Ajusta(edtCdEmpresa->text(), 2);
    if (code != edtCdEmpresa->text())
        edtCdEmpresa->setText(code);
    edtNmEmpresa->clear();
    if (code.isEmpty()) {
        panCadastro->setCompany(QString());
        return;
    }
    const CompanyList& list = companies(false);
    // If the server could not list companies the name stays blank, yet the panel still gets the
    // code. A code not in the list is shown as a new company that the import will create.
    if (list.ok) {
        const auto it = std::find_if(list.companies.cbegin(), list.companies.cend(),
                                     [&code](const Company& c) { return c.code == code; });
        edtNmEmpresa->setText(it != list.companies.cend()
                                  ? it->name
                                  : QStringLiteral("(empresa nova: criada na importação)"));
    }
    panCadastro->setCompany(code);
    // The panel loads now only if its tab is shown; otherwise the tab change loads it later.
    if (pgcAbas->currentWidget() == panCadastro)
        panCadastro->load();
}

void TfrmImportarEcd::pickCompany() {
    // The picker always asks the server again, refreshing the cached list that companyEntered
    // uses.
    const CompanyList& list = companies(true);
    if (!list.ok)
        refuse(QStringLiteral("Não foi possível listar as empresas da base: %1. Digite o código "
                              "da empresa.")
                   .arg(list.message),
               edtCdEmpresa);
    if (list.companies.isEmpty())
        refuse(QStringLiteral("Não há empresa nesta base. Digite um código novo para a primeira "
                              "importação."),
               edtCdEmpresa);
    suite::PickList pick;
    pick.title = QStringLiteral("Empresa");
    pick.headers = {QStringLiteral("Código"), QStringLiteral("Empresa")};
    for (const Company& c : list.companies)
        pick.rows.append({c.code, c.name});
    // A negative row means the pick was cancelled. pick.rows was built in list.companies order, so
    // the row indexes that list directly.
    const int row = suite::presenter().pickOne(pick, this);
    if (row < 0)
        return;
    edtCdEmpresa->setText(list.companies[row].code);
    companyEntered();
    edtCdEmpresa->setFocus(Qt::OtherFocusReason);
}

// ---- Files ----

void TfrmImportarEcd::addFiles() {
    suite::Presenter::OpenRequest request;
    request.title = QStringLiteral("Arquivos da ECD");
    request.filter = suite::qtFileFilter(
        QStringLiteral("Livros da ECD [*.txt]|*.txt|Todos os arquivos [*.*]|*.*"));
    request.initialDir = lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_;
    QStringList chosen;
    if (!suite::presenter().openFiles(request, chosen, this))
        return;
    // The next dialog opens in the folder of the first file chosen.
    lastFolder_ = QFileInfo(chosen.front()).absolutePath();
    const QStringList unreadable = books_->add(chosen);
    showOrder();
    if (!unreadable.isEmpty())
        suite::presenter().message(
            QStringLiteral("Arquivos não incluídos:\n%1").arg(unreadable.join(u'\n')),
            suite::MsgType::Warning, suite::mbOK, this);
}

void TfrmImportarEcd::removeFile() {
    const QModelIndex current = tblArquivos->currentIndex();
    if (!current.isValid())
        refuse(QStringLiteral("Escolha na lista o arquivo a remover."), tblArquivos);
    books_->remove(current.row());
    showOrder();
    // Selection moves to the row that took the removed one's place, or to the new last row. With
    // no rows left, index(-1, 0) is invalid and clears the selection.
    tblArquivos->setCurrentIndex(books_->index(std::min(current.row(), books_->rowCount() - 1), 0));
}

void TfrmImportarEcd::showOrder() {
    QStringList lines;
    for (const importer::Finding& f : books_->books().problems())
        lines << QStringLiteral("A importação será recusada: %1").arg(f.text);
    // Problems that refuse the import come first, then the notes on books left out; the label
    // turns dark red only while a problem stands.
    lines << books_->books().notes();
    lblOrdem->setText(lines.join(u'\n'));
    QPalette pal = lblOrdem->palette();
    pal.setColor(QPalette::WindowText, books_->books().problems().isEmpty()
                                           ? palette().color(QPalette::WindowText)
                                           : QColor(Qt::darkRed));
    lblOrdem->setPalette(pal);
    tblArquivos->resizeColumnsToContents();
}

// ---- The run ----

void TfrmImportarEcd::startRun(bool simulate) {
    // The code is kept in company_ so that onFinished's outcome names the company the run started
    // with.
    const QString code = suite::Ajusta(edtCdEmpresa->text(), 2);
    if (code.isEmpty())
        refuse(QStringLiteral("Informe o código da empresa sob o qual os livros são guardados."),
               edtCdEmpresa);
    if (books_->books().isEmpty())
        refuse(QStringLiteral("Adicione os arquivos da ECD a importar."), btnAdicionar);
    edtCdEmpresa->setText(code);
    company_ = code;
    // The previous run's findings and report are cleared before the new run can append to them.
    findings_->clear();
    txtRelatorio->clear();
    prgBarra->setValue(0);
    lblBarra->setText(QStringLiteral("Iniciando..."));
    importclient::RemoteImportOptions options;
    options.company = code;
    options.simulate = simulate;
    // The run is parented to the form, and its signals are connected before start() so no progress
    // or finding goes unheard.
    run_ = new ImportRun(*service_, books_->books().files(), options, this);
    connect(run_, &ImportRun::progressed, this, &TfrmImportarEcd::onProgress);
    connect(run_, &ImportRun::found, findings_, &FindingsModel::append);
    connect(run_, &ImportRun::finished, this, &TfrmImportarEcd::onFinished);
    setRunning(true);
    run_->start();
}

void TfrmImportarEcd::setRunning(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(edtCdEmpresa), static_cast<QWidget*>(btpEmpresa),
                       static_cast<QWidget*>(btnAdicionar), static_cast<QWidget*>(btnRemover),
                       static_cast<QWidget*>(btnSimular), static_cast<QWidget*>(btnImportar),
                       static_cast<QWidget*>(sbtConfirma)})
        w->setEnabled(!on);
    // Saving a CSV is offered only when no run is going and there are findings to save.
    btnSalvarCsv->setEnabled(!on && findings_->rowCount() > 0);
    // The Cadastro tab is disabled during a run along with the company, file and start controls,
    // while Cancel and Esc are enabled only then.
    pgcAbas->setTabEnabled(pgcAbas->indexOf(panCadastro), !on);
    panBarra->setVisible(on);
    sbtCancelar->setEnabled(on);
    escCancela_->setEnabled(on);
    if (on)
        sbtCancelar->setFocus(Qt::OtherFocusReason);
}

void TfrmImportarEcd::onProgress(const importclient::RemoteProgress& p) {
    // Once cancel is requested, late progress is ignored so the bar keeps the cancelling message.
    if (run_ && run_->cancelRequested())
        return;
    const QString text = progressText(p);
    lblBarra->setToolTip(text);
    // The text is elided in the middle to the label's width, at least 80 pixels, and the full text
    // stays in the tooltip.
    lblBarra->setText(
        lblBarra->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(80, lblBarra->width())));
    prgBarra->setValue(p.percent);
}

void TfrmImportarEcd::cancelRun() {
    if (!run_)
        return;
    run_->cancel();
    // Cancel can be pressed once; the run ends only when finished arrives, which clears run_ and
    // re-enables the form.
    sbtCancelar->setEnabled(false);
    lblBarra->setText(QStringLiteral("Cancelando: aguardando o servidor..."));
}

void TfrmImportarEcd::onFinished(const importclient::RemoteImportResult& result,
                                 const QList<FindingRow>& rows) {
    // deleteLater is used, not delete, because this slot runs from the run's own finished signal.
    run_->deleteLater();
    run_ = nullptr;
    // The streamed findings are replaced by the final rows, which carry their record types.
    findings_->reset(rows);
    const Outcome outcome = outcomeOf(result, company_);
    QString report = outcome.text;
    if (result.status == importclient::RemoteImportResult::Status::Done)
        report += u'\n' + reportText(result.report);
    txtRelatorio->setPlainText(report);
    // A company the import created has a name now.
    if (result.status == importclient::RemoteImportResult::Status::Done &&
        result.report.outcome == importer::ImportOutcome::Imported) {
        // A company the import created makes the cached list stale; dropping it makes
        // companyEntered fetch the names again.
        companies_.reset();
        companyEntered();
    }
    const auto count = [](qsizetype n, const QString& one, const QString& many) {
        // count(1, "erro", "erros") gives "1 erro" and count(3, ...) gives "3 erros"; warnings are
        // all rows minus errors.
        return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
    };
    lblOcorrencias->setText(
        rows.isEmpty()
            ? QStringLiteral("&Ocorrências")
            : QStringLiteral("&Ocorrências: %1, %2")
                  .arg(count(findings_->errors(), QStringLiteral("erro"), QStringLiteral("erros")),
                       count(rows.size() - findings_->errors(), QStringLiteral("aviso"),
                             QStringLiteral("avisos"))));
    tblOcorrencias->resizeColumnsToContents();
    // This runs after reset(rows), so Salvar CSV is enabled when the run returned findings.
    setRunning(false);
    if (!rows.isEmpty())
        tblOcorrencias->setFocus(Qt::OtherFocusReason);
    suite::presenter().detailedMessage(outcome.text, outcome.detail, outcome.type, suite::mbOK,
                                       this);
}

// ---- Findings as a spreadsheet ----

void TfrmImportarEcd::saveCsv() {
    if (!sdgCsv.Execute(this))
        return;
    const QString path = sdgCsv.FileName;
    // An existing file is replaced only after the user answers Yes.
    if (QFileInfo::exists(path) &&
        suite::presenter().message(QStringLiteral("Arquivo já existente. Deseja substituí-lo?"),
                                   suite::MsgType::Confirmation, suite::mbYes | suite::mbNo,
                                   this) != suite::mrYes)
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile out(path);
    // A failure in open, write or commit is reported with the full path and the file's error
    // string.
    if (!out.open(QIODevice::WriteOnly) || out.write(tableCsv(*sortedFindings_)) < 0 ||
        !out.commit())
        suite::presenter().detailedMessage(
            QStringLiteral("Não foi possível gravar as ocorrências em %1.")
                .arg(QFileInfo(path).fileName()),
            QStringLiteral("%1: %2").arg(path, out.errorString()), suite::MsgType::Error,
            suite::mbOK, this);
}

} // namespace importscreen
