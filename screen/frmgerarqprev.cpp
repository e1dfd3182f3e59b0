/*
 * Builds the KLT40500 parameter form entirely in code and runs its checks. The constructor lays
 * out the company panel, the data panel (dates, result-account mode, combos, masked identity
 * fields and a hidden progress panel), then the queries, the message catalogue, the tab order, the
 * save dialog and the connection, and finally binds the handlers. Each Vd_ check runs inside
 * focusOnFailure, so a failure leaves by exception with the focus already on the field at fault.
 * Exit checks hang on the application's focusChanged signal and run queued. The Generate button
 * and the report-parameters hook start GeraArquivo; the print, preview, save-as and report-edit
 * buttons only validate.
 */
#include "screen/frmgerarqprev.h"
#include "db/dbgeral.h"
#include "generator/destination.h"
#include "generator/runhost.h"
#include "screen/catalogue.h"
#include "screen/unitstate.h"
#include "suite/core/config.h"
#include "suite/core/utils.h"
#include "suite/data/dbpicture.h"
#include "suite/widgets/btnpesquisa.h"
#include "suite/widgets/dateeditplus.h"
#include "suite/widgets/formlook.h"
#include "suite/widgets/guarded.h"
#include "suite/widgets/maskedit.h"
#include "suite/widgets/pesquisalista.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <optional>

namespace {

using suite::captionFont;
using suite::paintBase;
using suite::TBtnPesquisa;
using suite::TDateEditPlus;
using suite::TMaskEdit;

// Every control gets an object name, which control() and findChild rely on to find it again.
template <class W> W* make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Only a position is given, so adjustSize fits the label to its caption and font.
QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* l = make<QLabel>(parent, name);
    l->setText(caption);
    l->setFont(captionFont(true));
    l->move(left, top);
    l->adjustSize();
    return l;
}

// All single-line controls share a height of 21.
QLineEdit* edit(QWidget* parent, const char* name, int left, int top, int width) {
    auto* e = make<QLineEdit>(parent, name);
    e->setFont(captionFont(false));
    e->setGeometry(left, top, width, 21);
    paintBase(e, Qt::white);
    return e;
}

TMaskEdit* maskEdit(QWidget* parent, const char* name, int left, int top, int width) {
    auto* e = make<TMaskEdit>(parent, name);
    e->setFont(captionFont(false));
    e->setGeometry(left, top, width, 21);
    paintBase(e, Qt::white);
    return e;
}

// Built once and shared by every date edit; the list starts at Sunday.
const QStringList& nomeSemana() {
    static const QStringList names = {QStringLiteral("Domingo"), QStringLiteral("Segunda"),
                                      QStringLiteral("Terça"),   QStringLiteral("Quarta"),
                                      QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                                      QStringLiteral("Sábado")};
    return names;
}

// Settings A are the period and assessment dates, B the service periods.
TDateEditPlus* dateEdit(QWidget* parent, const char* name, int left, int top, int width,
                        bool settingsA) {
    auto* d = make<TDateEditPlus>(parent, name);
    d->setFont(captionFont(false));
    d->setGeometry(left, top, width, 21);
    // The text sits in the inner line edit, so that is what gets the white base.
    paintBase(d->lineEdit(), Qt::white);
    // Set A switches to up/down editing and hides the day name; set B keeps the widget's defaults.
    if (settingsA) {
        d->setEditStyle(TDateEditPlus::desUpDown);
        d->setShowDia(false);
    }
    d->setValidDateColor(Qt::blue);
    d->setSaveTime(false);
    d->setNomeSemana(nomeSemana());
    return d;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& title, int left, int top,
                 int width, int height) {
    auto* g = make<QGroupBox>(parent, name);
    g->setTitle(title);
    g->setFont(captionFont(true));
    g->setGeometry(left, top, width, height);
    return g;
}

// A bevel drawn as its bottom line only.
QFrame* bottomLine(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* holder = make<QFrame>(parent, name);
    holder->setGeometry(left, top, width, height);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The inner line is two pixels high and sits at the holder's bottom edge; the holder draws
    // nothing, so only that line shows.
    line->setGeometry(0, height - 2, width, 2);
    return holder;
}

TBtnPesquisa* searchButton(QWidget* parent, const char* name, int left, int top,
                           QWidget* associate) {
    auto* b = make<TBtnPesquisa>(parent, name);
    b->setGeometry(left, top, 21, 21);
    b->setToolTip(QStringLiteral("Pesquisar"));
    b->Associate = associate;
    return b;
}

// Runs a check so that any failure leaves with the focus on `where`.
template <class F> void focusOnFailure(QWidget* where, F&& check) {
    // catch (...) rethrows the very same exception after moving the focus, so the caller still
    // sees the original failure.
    try {
        check();
    } catch (...) {
        where->setFocus(Qt::OtherFocusReason);
        throw;
    }
}

} // namespace

// The steps run in order: sbtCancelar exists only after buildDataPanel, buildCatalogue sets its
// caption, setTabOrders needs every control, and bindHandlers connects controls that must already
// be built.
TfrmGerArqPrev::TfrmGerArqPrev(QWidget* parent)
    : suite::TfrmRotiGeral(parent), NetGerArqPrev(QStringLiteral("KLT40500.rdmGerArqPrev")),
      dtsEmpresa(&qryEmpresa.Query), dtsCtaRes(&qryCtaRes.Query) {
    setObjectName(QStringLiteral("frmGerArqPrev"));
    setWindowTitle(QStringLiteral("Gerar Arquivo Previdência Social (Portaria MPS/SRP nº 058)"));
    setFixedSize(621, 425);
    // ask() passes this context to the warning boxes it shows.
    HelpContext = 10680000;
    lblCodTela->setText(QStringLiteral("KLT40500"));
    sbtConfirma->setToolTip(QStringLiteral("Gerar"));

    buildCompanyPanel();
    buildDataPanel();
    buildQueries();
    buildCatalogue();
    setTabOrders();

    sdgArqPrev.Title = QStringLiteral("Gerar Arquivo Previdência Social");
    sdgArqPrev.Filter = QStringLiteral("Arquivos [*.txt]|*.txt|Todos os arquivos [*.*]|*.*");
    sdgArqPrev.DefaultExt = QStringLiteral("txt");
    sdgArqPrev.InitialDir = QStringLiteral("C:\\");

    NetGerArqPrev.ThrowException = false;
    // Host and port are read from the suite configuration at each connect, not once at
    // construction.
    NetGerArqPrev.BeforeConnect = [this](suite::TNetConnection&) {
        NetGerArqPrevBeforeConnect(this);
    };

    bindHandlers();
    createForm();
}

TfrmGerArqPrev::~TfrmGerArqPrev() {
    // The base widget's destructor moves the focus, and the toolkit would
    // deliver that to this object's slot after this part of it is gone.
    disconnect(qApp, &QApplication::focusChanged, this, &TfrmGerArqPrev::onFocusChanged);
}

// A name matching the form's own returns the form itself; otherwise the first descendant with that
// name, or null when there is none.
QWidget* TfrmGerArqPrev::control(const QString& name) const {
    if (objectName() == name)
        return const_cast<TfrmGerArqPrev*>(this);
    return findChild<QWidget*>(name);
}

void TfrmGerArqPrev::buildCompanyPanel() {
    // The group box's client area starts below the (empty) caption line.
    panEmpresa = make<QFrame>(grbDadosRel, "panEmpresa");
    panEmpresa->setFrameShape(QFrame::NoFrame);
    panEmpresa->setGeometry(1, 14, 561, 69);

    lblArqDest = label(panEmpresa, "lblArqDest", QStringLiteral("Arquivo Destino"), 6, 8);
    edtArqDest = edit(panEmpresa, "edtArqDest", 99, 6, 408);
    paintBase(edtArqDest, suite::kInfoBackground);
    btpArvDest = searchButton(panEmpresa, "btpArvDest", 512, 6, edtArqDest);
    // Draws the separator under the destination row.
    Bevel2 = bottomLine(panEmpresa, "Bevel2", 0, 25, 567, 9);

    lblEmpresa = label(panEmpresa, "lblEmpresa", QStringLiteral("Empresa"), 6, 41);
    edtCdEmpresa = edit(panEmpresa, "edtCdEmpresa", 66, 38, 30);
    // Two characters, the same width Vd_Empresa adjusts the code to and the CDEMPRESA field
    // declares.
    edtCdEmpresa->setMaxLength(2);
    paintBase(edtCdEmpresa, suite::kInfoBackground);
    btpEmpresa = searchButton(panEmpresa, "btpEmpresa", 99, 38, edtCdEmpresa);
    btpEmpresa->Title = QStringLiteral("Empresa");
    btpEmpresa->DataSource = &dtsEmpresa;
    btpEmpresa->EmptyError = QStringLiteral("Não há empresa cadastrada.");
    edtNmEmpresa = edit(panEmpresa, "edtNmEmpresa", 124, 38, 410);
    // The name is display only: disabled, skipped by the focus, and painted in the button colour.
    edtNmEmpresa->setEnabled(false);
    edtNmEmpresa->setFocusPolicy(Qt::NoFocus);
    paintBase(edtNmEmpresa, palette().color(QPalette::Button));
    // 69 - 7 = 62 puts this 7-pixel bevel flush with the bottom of the 69-pixel panel.
    Bevel1 = bottomLine(panEmpresa, "Bevel1", 0, 69 - 7, 561, 7);
}

void TfrmGerArqPrev::buildDataPanel() {
    panDados = make<QFrame>(grbDadosRel, "panDados");
    panDados->setFrameShape(QFrame::NoFrame);
    // 425 - 14 - 69 - 1 = 341 fills the form height below the caption line and the company panel.
    panDados->setGeometry(1, 14 + 69, 561, 425 - 14 - 69 - 1);

    GroupBox1 = group(panDados, "GroupBox1", QStringLiteral("Período"), 4, 5, 265, 48);
    Label2 = label(GroupBox1, "Label2", QStringLiteral("de"), 5, 22);
    depDataIni = dateEdit(GroupBox1, "depDataIni", 25, 19, 100, true);
    Label3 = label(GroupBox1, "Label3", QStringLiteral("até"), 135, 22);
    depDataFin = dateEdit(GroupBox1, "depDataFin", 158, 19, 100, true);
    Label4 = label(panDados, "Label4", QStringLiteral("Apuração"), 342, 22);
    depDataApu = dateEdit(panDados, "depDataApu", 402, 20, 100, true);

    grbPerInfo = group(panDados, "grbPerInfo",
                       QStringLiteral("Prestação do serviço de Informática"), 4, 68, 549, 85);
    lblDePerInfo = label(grbPerInfo, "lblDePerInfo", QStringLiteral("de"), 5, 22);
    depIniPerInfo = dateEdit(grbPerInfo, "depIniPerInfo", 25, 19, 104, false);
    lblAtePerInfo = label(grbPerInfo, "lblAtePerInfo", QStringLiteral("até"), 135, 22);
    depFinPerInfo = dateEdit(grbPerInfo, "depFinPerInfo", 158, 19, 100, false);
    lblCargoInfo = label(grbPerInfo, "lblCargoInfo", QStringLiteral("Cargo do responsável"), 5, 52);
    medCargoInfo = maskEdit(grbPerInfo, "medCargoInfo", 133, 50, 404);

    grbPeriodCont = group(panDados, "grbPeriodCont",
                          QStringLiteral("Prestação do serviço de contabilidade"), 4, 166, 268, 48);
    lblDePerCont = label(grbPeriodCont, "lblDePerCont", QStringLiteral("de"), 5, 22);
    depIniPerCont = dateEdit(grbPeriodCont, "depIniPerCont", 25, 19, 104, false);
    lblAtePerCont = label(grbPeriodCont, "lblAtePerCont", QStringLiteral("até"), 135, 22);
    depFinPerCont = dateEdit(grbPeriodCont, "depFinPerCont", 158, 19, 100, false);

    grbCtaRes = group(panDados, "grbCtaRes", QStringLiteral("Conta Analítica de Resultado"), 288,
                      166, 268, 48);
    rbtTodosCtaRes = make<QRadioButton>(grbCtaRes, "rbtTodosCtaRes");
    rbtTodosCtaRes->setText(QStringLiteral("Todos"));
    rbtTodosCtaRes->setFont(captionFont(true));
    rbtTodosCtaRes->setGeometry(20, 21, 66, 17);
    rbtTodosCtaRes->setChecked(true);
    rbtListaCtaRes = make<QRadioButton>(grbCtaRes, "rbtListaCtaRes");
    rbtListaCtaRes->setText(QStringLiteral("Lista"));
    rbtListaCtaRes->setFont(captionFont(true));
    rbtListaCtaRes->setGeometry(134, 21, 66, 17);
    sbtCtaRes = searchButton(grbCtaRes, "sbtCtaRes", 203, 17, rbtListaCtaRes);
    sbtCtaRes->setEnabled(false);
    sbtCtaRes->setProperty("Tag", 100);
    sbtCtaRes->Title = QStringLiteral("Histórico Padrão");
    sbtCtaRes->PictType = suite::TPictType::ptContCtbl;

    lblIndCentr =
        label(panDados, "lblIndCentr", QStringLiteral("Centralização de escrituração"), 6, 229);
    cbbIndCentr = make<QComboBox>(panDados, "cbbIndCentr");
    cbbIndCentr->setEditable(false);
    cbbIndCentr->setFont(captionFont(false));
    cbbIndCentr->setGeometry(181, 228, 376, 21);
    cbbIndCentr->addItems({
        QStringLiteral("0 - Estabelecimento sem centralização de escrituração."),
        QStringLiteral("1 - Estabelecimento centralizador de escrituração."),
        QStringLiteral("2 - Estabelecimento com escrituração centralizada."),
    });
    // -1 leaves the combo without a selection, so centralisationIndex reports -1 until the user
    // picks one.
    cbbIndCentr->setCurrentIndex(-1);

    lblCodFin = label(panDados, "lblCodFin", QStringLiteral("Finalidade do arquivo"), 6, 257);
    cbbCodFin = make<QComboBox>(panDados, "cbbCodFin");
    cbbCodFin->setEditable(false);
    cbbCodFin->setFont(captionFont(false));
    cbbCodFin->setGeometry(180, 256, 376, 21);
    cbbCodFin->addItems({
        QStringLiteral("61 - Solicitação de Auditor Fiscal da secretaria da Receita "
                       "Previdenciária através da MPF."),
        QStringLiteral("62 - Entrega na secretaria de Receita Previdenciária - Movimento Anual "
                       "de órgão público, conforme intimação."),
        QStringLiteral("90- Dados internos UF."),
    });
    cbbCodFin->setCurrentIndex(-1);

    lblCpf = label(panDados, "lblCpf", QStringLiteral("CPF"), 6, 287);
    medCPF = maskEdit(panDados, "medCPF", 69, 285, 165);
    // The mask is 14 characters (11 digits plus the points and dash), hence the maximum length.
    medCPF->setEditMask(QStringLiteral("999.999.999-99;0; "));
    medCPF->setMaxLength(14);
    lblCEI = label(panDados, "lblCEI", QStringLiteral("CEI"), 6, 312);
    medCEI = maskEdit(panDados, "medCEI", 69, 310, 165);
    lblNIT = label(panDados, "lblNIT", QStringLiteral("NIT"), 305, 287);
    medNIT = maskEdit(panDados, "medNIT", 368, 285, 165);
    lblSuframa = label(panDados, "lblSuframa", QStringLiteral("SUFRAMA"), 305, 312);
    medSuframa = maskEdit(panDados, "medSuframa", 368, 310, 165);

    // The progress panel sits over the middle of the data panel and stays hidden until a run shows
    // it; raise() keeps it above the fields created before it.
    panBarra = make<QFrame>(panDados, "panBarra");
    panBarra->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panBarra->setLineWidth(1);
    panBarra->setAutoFillBackground(true);
    panBarra->setGeometry(114, 78, 337, 81);
    grbBarra = group(panBarra, "grbBarra", QString(), 5, 1, 327, 74);
    lblBarra = label(grbBarra, "lblBarra", QString(), 10, 29);
    lblBarra->resize(300, 16);
    prgBarra = make<QProgressBar>(grbBarra, "prgBarra");
    prgBarra->setGeometry(8, 51, 226, 16);
    // The range comes from the generator, so the positions the run reports map straight onto the
    // bar.
    prgBarra->setRange(0, gen::kProgressMax);
    prgBarra->setValue(0);
    prgBarra->setTextVisible(false);
    // Its caption comes from the catalogue, filled later.
    sbtCancelar = make<QPushButton>(grbBarra, "sbtCancelar");
    sbtCancelar->setGeometry(241, 47, 78, 24);
    sbtCancelar->setFont(captionFont(false));
    // The button takes no focus and is not auto-default, so a run never moves the focus to it and
    // Enter never presses it.
    sbtCancelar->setFocusPolicy(Qt::NoFocus);
    sbtCancelar->setAutoDefault(false);
    panBarra->hide();
    panBarra->raise();
}

void TfrmGerArqPrev::buildQueries() {
    qryEmpresa.SQL = {QStringLiteral("SELECT CDEMPRESA, NMEMPRESA"), QStringLiteral("FROM EMPRESA"),
                      QStringLiteral("ORDER BY CDEMPRESA")};
    // Every dialect uses the same text.
    qryEmpresa.SQL_ORACLE = qryEmpresa.SQL;
    qryEmpresa.SQL_MSSQL = qryEmpresa.SQL;
    qryEmpresa.SQL_IB = qryEmpresa.SQL;
    qryEmpresa.Query.AddField(QStringLiteral("CDEMPRESA"), 2, QStringLiteral("Código"));
    qryEmpresa.Query.AddField(QStringLiteral("NMEMPRESA"), 40, QStringLiteral("Empresa"));

    qryCtaRes.SQL = {QStringLiteral("SELECT"),
                     QStringLiteral("   CDCONTCTBL, NMCONTCTBL"),
                     QStringLiteral("FROM "),
                     QStringLiteral("   CONTCTBL"),
                     QStringLiteral("WHERE "),
                     QStringLiteral("   CDNVCONTCTBL = :P_NVCONTCTBL"),
                     QStringLiteral("ORDER BY CDCONTCTBL")};
    // The account level is bound on each search, in sbtCtaResClick.
    qryCtaRes.AddParam(QStringLiteral("P_NVCONTCTBL"));
    qryCtaRes.Query.AddField(QStringLiteral("CDCONTCTBL"), 20, QStringLiteral("Código"));
    qryCtaRes.Query.AddField(QStringLiteral("NMCONTCTBL"), 40, QStringLiteral("Nome"));
}

void TfrmGerArqPrev::buildCatalogue() {
    // The catalogue must be loaded before any Msg lookup, including the cancel caption on the next
    // line.
    msgPadrao.setLines(gerArqPrevCatalogue());
    sbtCancelar->setText(msgPadrao.Msg(QStringLiteral("Canc_Ger")));
}

void TfrmGerArqPrev::setTabOrders() {
    // Date edits take the focus in their inner line edit.
    const QList<QWidget*> chain = {edtArqDest,
                                   edtCdEmpresa,
                                   depDataIni->lineEdit(),
                                   depDataFin->lineEdit(),
                                   depDataApu->lineEdit(),
                                   depIniPerInfo->lineEdit(),
                                   depFinPerInfo->lineEdit(),
                                   medCargoInfo,
                                   depIniPerCont->lineEdit(),
                                   depFinPerCont->lineEdit(),
                                   rbtTodosCtaRes,
                                   rbtListaCtaRes,
                                   cbbIndCentr,
                                   cbbCodFin,
                                   medCPF,
                                   medCEI,
                                   medNIT,
                                   medSuframa};
    // Links each control to the next: 18 entries give 17 calls, and the last one gets no successor
    // here.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

// The order ends at SUFRAMA and starts again at the destination file. The
// date edits' frames stay in the toolkit's chain where they were made, so
// the ring is closed here rather than by the chain.
bool TfrmGerArqPrev::focusNextPrevChild(bool next) {
    // Only a forward tab from SUFRAMA is redirected; every other move, backward ones included,
    // goes to the base class.
    if (next && medSuframa->hasFocus()) {
        edtArqDest->setFocus(Qt::TabFocusReason);
        return true;
    }
    return suite::TfrmRotiGeral::focusNextPrevChild(next);
}

void TfrmGerArqPrev::bindHandlers() {
    // What the form resource binds: every handler runs behind the boundary.
    connect(sbtConfirma, &QToolButton::clicked, this,
            suite::handler(this, [this] { sbtConfirmaClick(sbtConfirma); }));
    connect(edtCdEmpresa, &QLineEdit::textChanged, this,
            suite::handler(this, [this] { edtCdEmpresaChange(edtCdEmpresa); }));
    // The destination edit shares the company change handler, so editing the destination also
    // clears the company name.
    connect(edtArqDest, &QLineEdit::textChanged, this,
            suite::handler(this, [this] { edtCdEmpresaChange(edtArqDest); }));
    // toggled fires for the button turning off as well as on; running only on "on" gives one call
    // per change of mode.
    connect(rbtTodosCtaRes, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            suite::guarded(this, [this] { rbtTodosCtaResClick(rbtTodosCtaRes); });
    });
    connect(rbtListaCtaRes, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            suite::guarded(this, [this] { rbtTodosCtaResClick(rbtListaCtaRes); });
    });
    connect(sbtCtaRes, &QToolButton::clicked, this,
            suite::handler(this, [this] { sbtCtaResClick(sbtCtaRes); }));
    connect(btpArvDest, &QToolButton::clicked, this,
            suite::handler(this, [this] { btpArvDestClick(btpArvDest); }));
    btpEmpresa->OnBeforePesq = [this](QObject* s, bool& flag) { btpEmpresaBeforePesq(s, flag); };
    btpEmpresa->OnAfterPesq = [this](QObject* s) { btpEmpresaAfterPesq(s); };
    // Exit handlers: the focus moving from inside a control (or the company
    // panel) to another control of this form. A focus going to another window
    // (a message box, another screen) is not an exit. The check runs once the
    // focus change is complete, so its message box and its focus move do not
    // nest inside the toolkit's focus handling.
    connect(qApp, &QApplication::focusChanged, this, &TfrmGerArqPrev::onFocusChanged);
}

void TfrmGerArqPrev::onFocusChanged(QWidget* old, QWidget* now) {
    // Ignored when the focus leaves the application, lands outside this form, or comes from no
    // widget.
    if (!old || !now || !isAncestorOf(now))
        return;
    const auto inside = [](QWidget* area, QWidget* w) {
        return w == area || area->isAncestorOf(w);
    };
    // Only leaving the panel as a whole counts; moving between the code, its button and the name
    // inside it does not.
    if (inside(panEmpresa, old) && !inside(panEmpresa, now))
        QMetaObject::invokeMethod(
            this, [this] { suite::guarded(this, [this] { panEmpresaExit(panEmpresa); }); },
            Qt::QueuedConnection);
    if (old == medCPF && now != medCPF)
        QMetaObject::invokeMethod(
            this, [this] { suite::guarded(this, [this] { medCPFExit(medCPF); }); },
            Qt::QueuedConnection);
}

// ---- Creation and closing ----

void TfrmGerArqPrev::FormCreate(QObject* Sender) {
    // The base class's creation runs first.
    suite::TfrmRotiGeral::FormCreate(Sender);
    // Connecting here runs BeforeConnect, which supplies host and port.
    NetGerArqPrev.SetConnected(true);
    qryCtaRes.Query.FieldByName(QStringLiteral("CDCONTCTBL")).EditMask = suite::DBPict(2);
    // sbtCtaResClick reads the level count from this; before FormCreate it is null and the count
    // falls back to 0.
    PictConta = std::make_unique<suite::TDBPicture>(suite::DBPict(0));
}

void TfrmGerArqPrev::FormClose(QObject* Sender, suite::TCloseAction& Action) {
    // Cleared so the package's CriaGerArqPrev builds a new form on the next opening.
    bostcriado = false;
    suite::TfrmRotiGeral::FormClose(Sender, Action);
}

void TfrmGerArqPrev::NetGerArqPrevBeforeConnect(QObject*) {
    NetGerArqPrev.SetPort(suite::WebPort());
    NetGerArqPrev.SetHost(suite::WebURL());
}

// ---- The run's two starters ----

void TfrmGerArqPrev::sbtConfirmaClick(QObject*) {
    GeraArquivo();
}

void TfrmGerArqPrev::rpddPadraoBeforeGetQueryParams(QVariantMap&, bool&) {
    // The parameters are ignored; this hook starts the same run as the Generate button.
    GeraArquivo();
}

// ---- Report buttons: validation only ----

void TfrmGerArqPrev::sbtPrintClick(QObject*) {
    // These buttons produce no output: they only run the company and account checks.
    Vd_Empresa(true);
    Vd_CtaRes();
}

void TfrmGerArqPrev::sbtPreviewClick(QObject*) {
    Vd_Empresa(true);
    Vd_CtaRes();
}

void TfrmGerArqPrev::sbtSalvarComoClick(QObject*) {
    Vd_Empresa(true);
    Vd_CtaRes();
}

void TfrmGerArqPrev::sbtReportEditClick(QObject*) {
    Vd_Empresa(true);
    Vd_CtaRes();
}

// ---- Company ----

void TfrmGerArqPrev::Vd_Empresa(bool required) {
    focusOnFailure(edtCdEmpresa, [&] {
        // The adjusted code is written back first; a changed text clears the name, so the name is
        // set only after the lookup below.
        const QString code = suite::Ajusta(edtCdEmpresa->text(), 2);
        edtCdEmpresa->setText(code); // a changed text clears the name
        // An empty code fails only when required; leaving the panel empty passes false and is
        // accepted.
        if (suite::EmptyString(code)) {
            if (required)
                suite::MensErro(msgPadrao.Msg(QStringLiteral("Emp_Cad")), true);
            return;
        }
        QSqlDatabase db = db::dtmDBGeral::dtbGeral();
        const std::optional<QString> name = db::companyName(db, code);
        // An unknown code fails here, so the name below is set only for a company that exists.
        if (!name)
            suite::MensErro(msgPadrao.Msg(QStringLiteral("Emp_NCad")), true);
        edtNmEmpresa->setText(name.value_or(QString()));
    });
}

void TfrmGerArqPrev::btpEmpresaBeforePesq(QObject*, bool&) {
    // Closed so the search opens the query again on current data.
    qryEmpresa.Close();
}

void TfrmGerArqPrev::btpEmpresaAfterPesq(QObject*) {
    // The code first: setting it clears the name.
    edtCdEmpresa->setText(qryEmpresa.FieldByName(QStringLiteral("CDEMPRESA")).AsString());
    edtNmEmpresa->setText(qryEmpresa.FieldByName(QStringLiteral("NMEMPRESA")).AsString());
}

void TfrmGerArqPrev::edtCdEmpresaChange(QObject*) {
    edtNmEmpresa->clear();
}

void TfrmGerArqPrev::panEmpresaExit(QObject*) {
    Vd_Empresa(false);
}

// ---- CPF ----

void TfrmGerArqPrev::medCPFExit(QObject*) {
    focusOnFailure(medCPF, [&] {
        // value() drops the mask literals, so a CPF never typed reads as empty and is not checked.
        const QString cpf = medCPF->value();
        if (suite::EmptyString(cpf))
            return;
        if (!suite::CPFOk(cpf))
            suite::MensErro(msgPadrao.Msg(QStringLiteral("CPF_Inv")), true);
    });
}

// ---- Result accounts ----

void TfrmGerArqPrev::rbtTodosCtaResClick(QObject*) {
    // Either radio clears the chosen accounts, so each change of mode starts with an empty list;
    // the search button works only in list mode.
    ListaCtaRes.clear();
    sbtCtaRes->setEnabled(rbtListaCtaRes->isChecked());
}

void TfrmGerArqPrev::sbtCtaResClick(QObject*) {
    qryCtaRes.Close();
    // With no picture yet, level 0 is searched.
    const int levels = PictConta ? PictConta->GetTtNiveis() : 0;
    qryCtaRes.ParamByName(QStringLiteral("P_NVCONTCTBL")).SetAsString(QString::number(levels));
    qryCtaRes.Open();
    const QString caption =
        msgPadrao.Msg(QStringLiteral("Cont")) + u'|' + msgPadrao.Msg(QStringLiteral("Cont_NCad"));
    suite::PesquisaLista(&dtsCtaRes, QStringLiteral("CDCONTCTBL"), caption, false, ListaCtaRes);
}

void TfrmGerArqPrev::Vd_CtaRes() {
    focusOnFailure(rbtListaCtaRes, [&] {
        if (rbtListaCtaRes->isChecked() && ListaCtaRes.isEmpty())
            suite::MensErro(msgPadrao.Msg(QStringLiteral("Cta_Inf")), true);
    });
}

// ---- Destination ----

void TfrmGerArqPrev::btpArvDestClick(QObject*) {
    // The dialog opens on the current destination when there is one.
    if (!edtArqDest->text().isEmpty())
        sdgArqPrev.FileName = edtArqDest->text();
    // A cancelled dialog leaves the destination as it was.
    if (!sdgArqPrev.Execute(this))
        return;
    edtArqDest->setText(sdgArqPrev.FileName);
    // After a file is chosen, the focus moves on to the company code.
    edtCdEmpresa->setFocus(Qt::OtherFocusReason);
}

void TfrmGerArqPrev::Vd_ArquivoDestino() {
    focusOnFailure(edtArqDest, [&] {
        // An empty key means the destination is accepted; otherwise the key names the catalogue
        // message to show.
        const QString key = gen::destinationRefusal(edtArqDest->text(), gen::EnterFolder::Yes);
        if (!key.isEmpty())
            suite::MensErro(msgPadrao.Msg(key), true);
    });
}
