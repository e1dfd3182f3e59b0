/*
 * Adapts the parameter form to the generation run's host interface. FormRunHost turns each
 * gen::Control into one of the form's widgets and reads text, dates, combo indexes and the account
 * selection from them. It passes checks on to the form's own Vd_ methods, messages through the
 * form's catalogue and the suite presenter, and progress, cancel and repaint calls to a
 * RunDisplay. GeraArquivo builds the display, the host and the run on the stack and executes the
 * run. The run reaches the server through formRemoteServer, which looks in a table of per-form
 * overrides, keyed by form address, before falling back to NetGerArqPrev's application server.
 */
#include "screen/formrunhost.h"
#include "generator/run.h"
#include "screen/frmgerarqprev.h"
#include "screen/rundisplay.h"
#include "screen/unitstate.h"
#include "suite/core/messages.h"
#include "suite/core/presenter.h"
#include "suite/widgets/dateeditplus.h"
#include "suite/widgets/maskedit.h"
#include "suite/widgets/showavi.h"
#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using gen::Control;

namespace {

// The screen's log: the shell's standard error, and the journal where the
// desktop session keeps it.
Q_LOGGING_CATEGORY(lcRun, "gerarqprev.geracao")

// Servers put in place of a form's connection, by form.
QHash<const TfrmGerArqPrev*, suite::RemoteServer*>& serverOverrides() {
    // A function-local static, built on first use and shared by every form.
    static QHash<const TfrmGerArqPrev*, suite::RemoteServer*> overrides;
    return overrides;
}

} // namespace

void setFormRemoteServer(TfrmGerArqPrev& form, suite::RemoteServer* server) {
    auto& overrides = serverOverrides();
    // Read before the table changes, so the destroyed connection is made only when the form has no
    // entry yet; pointing an already listed form at a new server just replaces the value.
    const bool known = overrides.contains(&form);
    if (!server) {
        // Removing a form that has no entry does nothing, so a null call is harmless at any time.
        overrides.remove(&form);
        return;
    }
    overrides.insert(&form, server);
    // A form freed while pointed elsewhere must not leave its entry for a
    // later form at the same address.
    if (!known) {
        // Only the address is captured: destroyed fires once the TfrmGerArqPrev part is already
        // gone, so the lambda uses the key without dereferencing it.
        const TfrmGerArqPrev* key = &form;
        QObject::connect(&form, &QObject::destroyed, [key] { serverOverrides().remove(key); });
    }
}

suite::RemoteServer& formRemoteServer(TfrmGerArqPrev& form) {
    // value() gives null for a form with no entry, which selects the connection's own server
    // below.
    if (suite::RemoteServer* s = serverOverrides().value(&form))
        return *s;
    return form.NetGerArqPrev.AppServer();
}

QWidget* FormRunHost::widget(Control c) const {
    // Each Control maps to exactly one widget; a value outside the listed cases falls through to
    // the nullptr below.
    switch (c) {
    case Control::ArqDest:
        return form_.edtArqDest;
    case Control::CdEmpresa:
        return form_.edtCdEmpresa;
    case Control::DataIni:
        return form_.depDataIni;
    case Control::DataFin:
        return form_.depDataFin;
    case Control::DataApu:
        return form_.depDataApu;
    case Control::IniPerInfo:
        return form_.depIniPerInfo;
    case Control::FinPerInfo:
        return form_.depFinPerInfo;
    case Control::IniPerCont:
        return form_.depIniPerCont;
    case Control::FinPerCont:
        return form_.depFinPerCont;
    case Control::Cpf:
        return form_.medCPF;
    case Control::Cei:
        return form_.medCEI;
    case Control::Nit:
        return form_.medNIT;
    case Control::Suframa:
        return form_.medSuframa;
    case Control::CargoInfo:
        return form_.medCargoInfo;
    }
    return nullptr;
}

QString FormRunHost::text(Control c) const {
    QWidget* w = widget(c);
    // Date edits give the digits ddmmyyyy, masked edits their value without
    // the literals their mask leaves out.
    if (auto* d = qobject_cast<suite::TDateEditPlus*>(w))
        return d->text();
    // A masked edit returns value(), so an untouched mask comes back empty rather than as its
    // literal characters.
    if (auto* m = qobject_cast<suite::TMaskEdit*>(w))
        return m->value();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    // Any other widget, or no widget, reads as an empty string.
    return {};
}

std::optional<QDate> FormRunHost::date(Control c) const {
    auto* d = qobject_cast<suite::TDateEditPlus*>(widget(c));
    if (!d)
        return std::nullopt;
    const QDate value = d->GetDate();
    // An invalid QDate is reported as no date, the same answer a non-date control gets.
    if (!value.isValid())
        return std::nullopt;
    return value;
}

int FormRunHost::centralisationIndex() const {
    // The form starts both combos at -1, so -1 here means no choice has been made yet.
    return form_.cbbIndCentr->currentIndex();
}

int FormRunHost::purposeIndex() const {
    return form_.cbbCodFin->currentIndex();
}

bool FormRunHost::allResultAccounts() const {
    return form_.rbtTodosCtaRes->isChecked();
}

QString FormRunHost::resultSelection() const {
    return form_.listaCtaRes();
}

void FormRunHost::setResultSelection(const QString& s) {
    form_.setListaCtaRes(s);
}

void FormRunHost::checkDestination() {
    form_.Vd_ArquivoDestino();
}

void FormRunHost::checkCompany() {
    // true makes an empty company code an error here, unlike the panel-exit check.
    form_.Vd_Empresa(true);
}

QString FormRunHost::msg(const QString& key) const {
    return form_.msgPadrao.Msg(key);
}

void FormRunHost::fail(Control c, const QString& text, suite::AbortReason reason,
                       const QString& detail) {
    // The focus moves before the message so the offending field holds it once the failure leaves.
    if (QWidget* w = widget(c))
        w->setFocus(Qt::OtherFocusReason);
    // Declared [[noreturn]], so this MensErro call with true must leave by exception.
    suite::MensErro(text, true, reason, detail);
}

int FormRunHost::ask(const QString& key) {
    // Returns the button the user pressed; the form's HelpContext and the form itself are passed
    // to the warning box.
    return form_.msgPadrao.ShowMsg(key, suite::MsgType::Warning, suite::mbYes | suite::mbNo,
                                   form_.HelpContext, &form_);
}

void FormRunHost::inform(const QString& text, const QString& detail) {
    suite::presenter().detailedMessage(text, detail, suite::MsgType::Information, suite::mbOK,
                                       &form_);
}

void FormRunHost::warn(const QString& text) {
    // Goes only to the log: warnings raise no dialog.
    qCWarning(lcRun).noquote() << text;
}

void FormRunHost::showProgress(bool visible) {
    display_.showPanel(visible);
}

void FormRunHost::setStatus(const QString& text) {
    display_.setStatus(text);
}

void FormRunHost::setProgress(int position) {
    display_.setProgress(position);
}

// Called after every status change and step; the display paints what
// changed no more often than a screen shows it.
void FormRunHost::repaint() {
    display_.tick();
}

void FormRunHost::busy(bool on) {
    if (on)
        suite::ActiveShowAvi(form_.window(), 6);
    else
        suite::DeactiveShowAvi();
}

void FormRunHost::workDone() {
    display_.endWork();
}

bool FormRunHost::cancelRequested() {
    return display_.cancelRequested();
}

gen::RunHost::UnitCounters FormRunHost::unitCounters() {
    // Pointers to the unit-level counters, so the run updates the values the unit keeps rather
    // than copies of them.
    return {&InNRegSaldMens, &InNRegLancCont, &InNRegSaldAntEnc};
}

void TfrmGerArqPrev::GeraArquivo() {
    // Built in this order and destroyed in reverse, so the run ends before the host and display it
    // refers to; any exception from the run leaves this method.
    RunDisplay display(*this, *panBarra, *lblBarra, *prgBarra, sbtCancelar);
    FormRunHost host(*this, display);
    gen::GerArqPrevRun run(host, Datasets, formRemoteServer(*this));
    run.execute();
}
