#pragma once
#include "importer/bookchecks.h"
#include "importer/loader.h"
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace suite {
class RemoteServer;
}

// The import of a company's ECD books, whoever asks for it (the command
// line; later the server, for a remote import): the books put in the order of
// their periods, each read and checked while the loader writes it, then the
// whole reconciled with the application server's methods and kept, or
// rolled back. The caller shows the report; nothing here prints.
namespace importer {

struct ImportOptions {
    QString company;       // the code the books are kept under, as padded
    bool simulate = false; // do and check everything, then roll back
};

struct ImportProgress {
    enum class Stage {
        Encoding, // a first look through a file to learn its encoding
        Records,  // reading its records
        Read,     // the file is read
        // Every file read: the loader finishes and the server's methods
        // reproduce the books' balances (no percent; it may take a while).
        Reconciling,
    };
    Stage stage = Stage::Records;
    QString file;
    int book = 0, books = 0; // this file's place among those read (from 1)
    qint64 line = 0;
    int percent = 0; // of the file's stage
};

struct ImportObserver {
    std::function<void(const ImportProgress&)> progress;
    // Asked as the files are read; true stops the import, nothing kept.
    std::function<bool()> cancelled;
    // Each finding as it joins the report, in the report's order.
    std::function<void(const Finding&)> finding;
};

// What one file gave.
struct BookRead {
    QString file, encoding, version, kind, cnpj;
    QDate start, end;
    BookChecks::Counts counts;
    qint64 lines = 0;
};

struct ImportReport {
    using Outcome = ImportOutcome;
    Outcome outcome = Outcome::Refused;
    QList<BookRead> books;    // in the order read
    QList<LoadedBook> loaded; // as the loader wrote and reconciled them
    // Every finding, in this order: the books' order, each book's reading
    // and checks, the loader's and the reconciliation's.
    QList<Finding> findings;
    QStringList notes; // books left out, and what else the user should know
    qint64 renumbered = 0;
    QString databaseError;

    bool hasErrors() const;
};

// db: an open connection; methods: the application server's methods on it.
// Never throws: a database failure is an outcome of the report.
ImportReport importBooks(QSqlDatabase& db, suite::RemoteServer& methods, const QStringList& files,
                         const ImportOptions& options, const ImportObserver& observer = {});

} // namespace importer
