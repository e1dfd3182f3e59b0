/*
 * Turns the importer's progress, findings and final report into remote events and into RunImport's
 * reply. Each event is a packet whose fields come from its kind and whose rows carry values in
 * that field order. Server paths never leave here: a file goes out as its index in the path list,
 * and any server path inside a text is replaced by the workstation's name for that file.
 */
#include "server/importevents.h"
#include "interfaces/importwire.h"
#include "suite/core/utils.h"

namespace server {

using importer::ImportProgress;
using suite::RemoteResult;

namespace {

// The row values built by the callers must match, in count and order, the fields that eventFields
// gives for this kind.
RemoteResult event(const char* kind, const QList<QVariantList>& rows) {
    RemoteResult r;
    r.event = QString::fromLatin1(kind);
    r.packet.fields = remote::packetFields(remote::eventFields(r.event));
    r.packet.rows = rows;
    return r;
}

const char* stageOf(ImportProgress::Stage s) {
    switch (s) {
    case ImportProgress::Stage::Encoding:
        return remote::kStageEncoding;
    case ImportProgress::Stage::Records:
        return remote::kStageRecords;
    case ImportProgress::Stage::Read:
        return remote::kStageRead;
    case ImportProgress::Stage::Reconciling:
        return remote::kStageReconciling;
    }
    // Reached only for a value outside the listed enumerators.
    return remote::kStageRecords;
}

const char* outcomeOf(importer::ImportOutcome o) {
    switch (o) {
    case importer::ImportOutcome::Imported:
        return remote::kOutcomeImported;
    case importer::ImportOutcome::Simulated:
        return remote::kOutcomeSimulated;
    case importer::ImportOutcome::Refused:
        return remote::kOutcomeRefused;
    case importer::ImportOutcome::DatabaseError:
        return remote::kOutcomeDatabase;
    case importer::ImportOutcome::Cancelled:
        return remote::kOutcomeCancelled;
    }
    // Reached only for a value outside the listed enumerators.
    return remote::kOutcomeRefused;
}

} // namespace

ImportEvents::ImportEvents(QStringList paths, QStringList names)
    : paths_(std::move(paths)), names_(std::move(names)) {}

// Lookup is by exact match. With paths "/srv/0/a.txt" and "/srv/1/b.txt", the second gives 1, and
// any other path gives a null value.
QVariant ImportEvents::fileOf(const QString& path) const {
    const qsizetype i = paths_.indexOf(path);
    return i < 0 ? QVariant() : QVariant(qint64(i));
}

// Every occurrence of each server path is replaced by the name at the same index. names_ must
// therefore hold at least as many entries as paths_.
QString ImportEvents::named(QString text) const {
    for (qsizetype i = 0; i < paths_.size(); ++i)
        text.replace(paths_[i], names_[i]);
    return text;
}

RemoteResult ImportEvents::progress(const ImportProgress& p) const {
    return event(remote::kEventProgress,
                 {{QString::fromLatin1(stageOf(p.stage)), fileOf(p.file), qint64(p.book),
                   qint64(p.books), p.line, qint64(p.percent)}});
}

RemoteResult ImportEvents::finding(const importer::Finding& f) const {
    // Error findings are sent as "E"; every other severity is sent as "A".
    return event(remote::kEventFinding,
                 {{f.severity == importer::Finding::Severity::Error ? QStringLiteral("E")
                                                                    : QStringLiteral("A"),
                   fileOf(f.place.file), f.place.line, qint64(f.place.field), named(f.text)}});
}

// Produces up to three events in a fixed order: books read, books loaded, notes. A kind with no
// rows sends no event. For example, two books read, none loaded and one note give two events.
QList<RemoteResult> ImportEvents::rest(const importer::ImportReport& r) const {
    QList<RemoteResult> out;
    QList<QVariantList> rows;
    for (const importer::BookRead& b : r.books)
        rows.append({fileOf(b.file), b.encoding, b.version, b.kind, b.cnpj, suite::dayText(b.start),
                     suite::dayText(b.end), qint64(b.counts.accounts), qint64(b.counts.costCentres),
                     qint64(b.counts.histories), qint64(b.counts.months), b.counts.entries,
                     b.counts.postings, b.lines});
    // std::exchange hands the rows over and leaves the list empty, so the next loop starts from
    // nothing.
    if (!rows.isEmpty())
        out.append(event(remote::kEventBook, std::exchange(rows, {})));
    for (const importer::LoadedBook& b : r.loaded)
        rows.append({fileOf(b.file), suite::dayText(b.start), suite::dayText(b.end), b.kind,
                     b.version, qint64(b.finality), qint64(b.accounts), qint64(b.costCentres),
                     qint64(b.months), b.entries, b.postings, qint64(b.balancesChecked),
                     qint64(b.resultsChecked)});
    if (!rows.isEmpty())
        out.append(event(remote::kEventLoaded, std::exchange(rows, {})));
    for (const QString& note : r.notes)
        rows.append({named(note)});
    // The rows are not reused after this, so they are passed without emptying.
    if (!rows.isEmpty())
        out.append(event(remote::kEventNote, rows));
    return out;
}

// The reply is a single row: the outcome's name, the renumbered value and the database error with
// server paths replaced.
RemoteResult ImportEvents::outcome(const importer::ImportReport& r) const {
    RemoteResult out;
    out.packet.fields = remote::packetFields(remote::runImportFields());
    out.packet.rows = QList<QVariantList>{
        {QString::fromLatin1(outcomeOf(r.outcome)), r.renumbered, named(r.databaseError)}};
    return out;
}

} // namespace server
