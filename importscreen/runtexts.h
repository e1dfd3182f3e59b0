#pragma once
#include "importclient/remoteimport.h"
#include "suite/core/presenter.h"
#include <QString>

// What the import screen says about a run, in Portuguese.
namespace importscreen {

// The line over the progress bar: the stage, the file and the line reached.
QString progressText(const importclient::RemoteProgress& p);

// How a run ended, for a message box and the head of the report.
struct Outcome {
    QString text;
    suite::MsgType type = suite::MsgType::Information;
    QString detail; // the server's own words, when the text does not carry them
};
Outcome outcomeOf(const importclient::RemoteImportResult& result, const QString& company);

// The report of a run the server carried out: the books, their entries,
// postings and accounts, the period, the values the reconciliation
// reproduced, the notes.
QString reportText(const importer::ImportReport& report);

} // namespace importscreen
