#include "importscreen/frmimportarecd.h"
#include "importscreen/netimportservice.h"
#include "package/pkg_klt40510.h"
#include "package/waitcursor.h"
#include "suite/widgets/brazilianlocale.h"
#include "suite/widgets/guipresenter.h"
#include <QMdiArea>
#include <QPointer>

namespace {

using importscreen::TfrmImportarEcd;

QPointer<QMdiArea> shellArea;
// Null once the form is closed (it frees itself) or its MDI area went away.
QPointer<TfrmImportarEcd> liveForm;

const char* const unitNames[] = {"Cli_klt40510"};
const PackageInfoTable infoTable = {1, unitNames};

} // namespace

extern "C" {

void Initialize() {
    // The screen reads nothing from the database itself: everything goes
    // through the application server.
}

void Finalize() {}

const PackageInfoTable* GetPackageInfoTable() {
    return &infoTable;
}

void SetShellContext(QMdiArea* area) {
    shellArea = area;
}

void CriaImportarEcd() {
    WaitCursor cursor;
    if (!liveForm) {
        auto* form = new TfrmImportarEcd(std::make_unique<importscreen::NetImportService>());
        liveForm = form;
        form->showAsChild(shellArea, QPoint(40, 20));
    }
    liveForm->bringToFrontNormal();
}

void IniProc() {
    suite::installGuiPresenterIfNone();
    suite::useBrazilianPortuguese();
    CriaImportarEcd();
}
}
