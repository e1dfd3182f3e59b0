#pragma once
#include "fakeimportservice.h"
#include "importscreen/frmimportarecd.h"
#include <QString>
#include <memory>

// The test company's 2025 as four quarterly books, with a substitute of the
// second quarter, a copy of the first and another company's first quarter,
// written once for the whole test program.
struct TestBooks {
    QString q1, q2, q3, q4, q2substitute, q1copy, otherCompany;
};
const TestBooks& testBooks();

// The line of `file` that starts with `prefix` ("|I200|"), from 1.
qint64 lineOf(const QString& file, const QByteArray& prefix);

// The screen over a scripted service, shown and active.
struct ImportForm {
    FakeImportService* service = nullptr; // owned by the form
    std::unique_ptr<importscreen::TfrmImportarEcd> form;
    ImportForm();
};
