#pragma once
#include "package/packageinfo.h"

class QMdiArea;

// The entries of the screen package Pkg_klt40510 (unit Cli_klt40510), the
// import of ECD books, exported by name with C linkage as Pkg_klt40500's
// (package/pkg_klt40500.h says when the shell calls each).
extern "C" {

void Initialize();
void Finalize();
const PackageInfoTable* GetPackageInfoTable();
void SetShellContext(QMdiArea* area);
// Opens the screen: one instance, created when there is none, then shown,
// brought to the front and restored to the normal state.
void IniProc();
void CriaImportarEcd();
}
