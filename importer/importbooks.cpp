/*
 * Imports a list of book files for one company through a Loader, and gathers findings, book
 * summaries and an outcome into an ImportReport. The files are first put in the order of their
 * periods, and an error there leaves nothing to read, though loader->finish still runs. Each file
 * is read by an EcdReader that feeds a BookChecks built over the loader, and that BookChecks is
 * attached to the loader only while its file is read. Progress goes through tell, which also stops
 * the import when the observer cancels, and findings go through found, which stores them and
 * passes them on.
 */
#include "importer/importbooks.h"
#include "db/sqlrun.h"
#include "importer/bookorder.h"
#include "importer/ecdreader.h"
#include <algorithm>
#include <memory>

namespace importer {
namespace {

// Thrown out of the reader's progress when the observer cancels.
struct Cancelled {};

bool anyError(const QList<Finding>& findings) {
    return std::any_of(findings.cbegin(), findings.cend(),
                       [](const Finding& f) { return f.severity == Finding::Severity::Error; });
}

// A total of zero or less counts as done. Example: 512 of 2048 bytes gives 25.
int percentOf(const ReadProgress& p) {
    return p.totalBytes > 0 ? int(100.0 * double(p.bytesRead) / double(p.totalBytes)) : 100;
}

} // namespace

bool ImportReport::hasErrors() const {
    return anyError(findings);
}

ImportReport importBooks(QSqlDatabase& db, suite::RemoteServer& methods, const QStringList& files,
                         const ImportOptions& options, const ImportObserver& observer) {
    ImportReport report;
    // Each progress report is where a cancel takes effect. Cancelled is not a std::exception, so
    // it passes the per-file handler and reaches the outer catch.
    const auto tell = [&](const ImportProgress& p) {
        if (observer.cancelled && observer.cancelled())
            throw Cancelled{};
        if (observer.progress)
            observer.progress(p);
    };
    const auto found = [&](const QList<Finding>& more) {
        report.findings += more;
        if (observer.finding)
            for (const Finding& f : more)
                observer.finding(f);
    };
    std::unique_ptr<Loader> loader;
    try {
        loader = std::make_unique<Loader>(db, methods,
                                          Loader::Options{options.company, options.simulate});
        // The books in the order of their periods, whatever the order given;
        // what keeps them from following one another refuses before any is read.
        const BookOrder order = orderBookFiles(files);
        found(order.findings);
        report.notes = order.notes;
        bool refused = anyError(order.findings);
        const QStringList toRead = refused ? QStringList() : order.files;
        // refused only ever becomes true. A failed book does not stop the rest from being read, so
        // their findings are reported too.
        for (int i = 0; i < toRead.size(); ++i) {
            const QString& file = toRead[i];
            EcdReader reader(file);
            reader.setProgress([&](const ReadProgress& p) {
                tell({p.stage == ReadProgress::Stage::Encoding ? ImportProgress::Stage::Encoding
                                                               : ImportProgress::Stage::Records,
                      p.file, i + 1, int(toRead.size()), p.line, percentOf(p)});
            });
            // The checks live only for this iteration, so the loader is detached from them on both
            // paths before they are destroyed.
            BookChecks checks(*loader);
            loader->readWith(&checks);
            try {
                reader.read(checks);
            } catch (const db::DatabaseError&) {
                // A database failure ends the whole import through the outer catch. Any other
                // error only refuses this book, with a finding at position zero.
                throw;
            } catch (const std::exception& e) {
                loader->readWith(nullptr);
                found({{Finding::Severity::Error, {file, 0, 0}, QString::fromUtf8(e.what())}});
                refused = true;
                continue;
            }
            loader->readWith(nullptr);
            // Reports the book as fully read, along with its line count.
            tell({ImportProgress::Stage::Read, file, i + 1, int(toRead.size()), reader.lines(),
                  100});
            found(checks.findings());
            refused = refused || checks.hasErrors();
            report.books.append({file, reader.encodingName(), checks.version(), checks.kind(),
                                 checks.openingRecord().cnpj, checks.start(), checks.end(),
                                 checks.counts(), reader.lines()});
        }
        tell(
            {ImportProgress::Stage::Reconciling, {}, int(toRead.size()), int(toRead.size()), 0, 0});
        // Runs even when the import is refused, and receives the refusal and the cancel check. The
        // report takes what the load settled.
        const LoadReport loaded = loader->finish(refused, observer.cancelled);
        report.loaded = loaded.books;
        found(loaded.findings);
        report.notes += loaded.notes;
        report.renumbered = loaded.renumbered;
        report.databaseError = loaded.databaseError;
        report.outcome = loaded.outcome;
    } catch (const Cancelled&) {
        report.outcome = ImportReport::Outcome::Cancelled;
    } catch (const std::exception& e) {
        report.outcome = ImportReport::Outcome::DatabaseError;
        report.databaseError = QString::fromUtf8(e.what());
    }
    loader.reset(); // rolls back whatever was not committed
    return report;
}

} // namespace importer
