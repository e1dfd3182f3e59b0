#pragma once
#include "importer/importbooks.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace suite {
class TNetConnection;
}

// The import of a company's ECD books by the application server, from a
// workstation that reaches the server but not its database: the files are
// sent over the suite's connection, and the server runs the same import as
// `gerarqprev importar ecd` in the base the connection names, telling how it
// goes while it works. Used by the command line (--servidor) and the import
// screen. Blocking: call it from the thread that owns the connection; the
// observer is called on that thread.
namespace importclient {

struct RemoteImportOptions {
    QString company;       // the code the books are kept under, as padded
    bool simulate = false; // do and check everything, then roll back
    // Who asks (user@workstation), shown to someone else who tries to import
    // into the same base meanwhile. Empty: the login and host name.
    QString who;
};

struct RemoteProgress {
    enum class Stage {
        Sending,     // the files travel to the server
        Reading,     // the server reads, checks and loads a book
        Reconciling, // the server reproduces the books' balances
    };
    Stage stage = Stage::Sending;
    QString file;                     // as the caller named it
    int book = 0, books = 0;          // this file's place among them (from 1)
    qint64 line = 0;                  // Reading: the line reached
    int percent = 0;                  // of the stage, for this file
    qint64 bytes = 0, totalBytes = 0; // Sending: of all the files
};

struct RemoteObserver {
    std::function<void(const RemoteProgress&)> progress;
    // Each finding as the server reports it (file names are the caller's).
    std::function<void(const importer::Finding&)> finding;
    // Asked often; true stops the import, nothing kept.
    std::function<bool()> cancelled;
};

struct RemoteImportResult {
    enum class Status {
        Done,       // the server ran the import: see report.outcome
        NotOffered, // the server does not offer a remote import
        Busy,       // another import into this base is running: message says whose
        Refused,    // refused before the import began (too large, unreadable file...)
        Cancelled,  // stopped by the caller: nothing kept
        Lost,       // the connection failed: nothing kept
    };
    Status status = Status::Lost;
    importer::ImportReport report; // when Done; file names are the caller's
    QString message;               // Portuguese, for the user, when not Done
};

RemoteImportResult importRemote(suite::TNetConnection& connection, const QStringList& files,
                                const RemoteImportOptions& options,
                                const RemoteObserver& observer = {});

} // namespace importclient
