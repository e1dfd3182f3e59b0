/*
 * Writes the loader's pending journal entries, postings and cost-centre shares to the database in
 * batches. ensureWriters creates the three multi-row writers and the entry-number helper on the
 * first batch. Each sendBatch counts the postings, lets suspendKeysOnceLarge drop the foreign keys
 * on PostgreSQL past a threshold, takes provisional entry numbers, then flushes entries, postings
 * and shares in that order. A posting refers to its entry by index in the pending list, or by -1
 * for the last entry of the previous batch, which sendBatch keeps in lastSent.
 */
#include "db/dbgeral.h"
#include "db/sqlrun.h"
#include "importer/loaderimpl.h"
#include <QSqlQuery>
#include <algorithm>

namespace importer {

// Only the first call does any work, because the writers are created only while entries is still
// null. The threshold is the larger of kKeysSuspendedFrom and a tenth of PARTLANC's estimated
// rows. With 2,000,000 rows estimated, keys are suspended from 200,000 postings sent; with 100,000
// rows, from 50,000.
void Loader::Impl::ensureWriters() {
    if (entries)
        return;
    entries = db::makeRowWriter(db, QStringLiteral("LANCCONT"),
                                QStringList{"CDEMPRESA", "NRLANCCONT", "DTLANCCONT", "IDENCERR",
                                            "NRLANCLIVRO", "NRLANCEXT"},
                                kRowsPerStatement);
    postings = db::makeRowWriter(db, QStringLiteral("PARTLANC"),
                                 QStringList{"CDEMPRESA", "NRLANCCONT", "NRSEQLANC", "DTLANCCONT",
                                             "CDCONTCTBL", "CDDOCUCONT", "DSHISTLANC",
                                             "VRLANCAMENT", "IDNATLANC", "NRLANCEXT"},
                                 kRowsPerStatement);
    shares = db::makeRowWriter(
        db, QStringLiteral("PARTCCUS"),
        QStringList{"CDEMPRESA", "NRLANCCONT", "NRSEQLANC", "CDCENTCUST", "VRRATEIO"},
        kRowsPerStatement);
    numbers = std::make_unique<EntryNumbers>(db, options.company);
    suspendKeysAt = std::max(kKeysSuspendedFrom, db::estimatedRows(db, QStringLiteral("PARTLANC")) /
                                                     kKeysSuspendedShare);
}

// This acts only on PostgreSQL, only once per load, and only when the postings sent reach
// suspendKeysAt. suspendKeysAt stays 0 until ensureWriters runs, which is why sendBatch calls
// ensureWriters first. The returned names go to keysToRestore.
void Loader::Impl::suspendKeysOnceLarge() {
    if (keysSuspended || !db::isPostgres(db) || postingsSent < suspendKeysAt)
        return;
    keysSuspended = true;
    keysToRestore = db::suspendForeignKeys(
        db, {QStringLiteral("LANCCONT"), QStringLiteral("PARTLANC"), QStringLiteral("PARTCCUS")});
}

// Sends the pending entries, then their postings, then the postings'
// cost centres, so that each row finds what it refers to.
void Loader::Impl::sendBatch() {
    if (pendingEntries.isEmpty() && pendingPostings.isEmpty())
        return;
    // When nothing is written, the pending rows are discarded anyway so the lists don't grow.
    if (!writing()) {
        pendingEntries.clear();
        pendingPostings.clear();
        return;
    }
    ensureWriters();
    // This batch's postings count toward the threshold before any of them is sent.
    postingsSent += pendingPostings.size();
    suspendKeysOnceLarge();
    QStringList numbersOf;
    numbersOf.reserve(pendingEntries.size());
    for (const PendingEntry& e : pendingEntries)
        numbersOf << e.number;
    QList<int> repeated;
    // There is one provisional value per pending entry, in order. Entries at the indexes reported
    // in repeated are marked dropped, and their postings and shares are then skipped too.
    const QVariantList shown = numbers->provisional(numbersOf, book->firstKey, repeated);
    for (const int i : repeated) {
        pendingEntries[i].dropped = true;
        error({book->report.file, 0, 2},
              QStringLiteral("O número de lançamento %1 aparece mais de uma vez no livro.")
                  .arg(pendingEntries[i].number));
    }
    for (int i = 0; i < pendingEntries.size(); ++i) {
        PendingEntry& e = pendingEntries[i];
        // shown is copied even for dropped entries, keeping indexes aligned. It becomes NRLANCEXT
        // of the entry and of each of its postings.
        e.shown = shown[i];
        if (e.dropped)
            continue;
        entries->add({options.company, e.key, e.date,
                      e.closing ? QStringLiteral("S") : QStringLiteral("N"), e.number, e.shown});
    }
    // Entries are flushed before any posting is added, so each posting's entry already exists; the
    // shares likewise wait for the postings' flush.
    entries->flush();
    for (const PendingPosting& p : pendingPostings) {
        // An index of -1 continues the last entry of the previous batch. If that entry was
        // dropped, its later postings are dropped as well.
        const PendingEntry& e = p.entry < 0 ? lastSent : pendingEntries[p.entry];
        if (e.dropped)
            continue;
        postings->add({options.company, e.key, p.seq, e.date, p.account, textOrNull(p.document),
                       textOrNull(p.history), p.value, QString(p.side), e.shown});
    }
    postings->flush();
    for (const PendingPosting& p : pendingPostings) {
        const PendingEntry& e = p.entry < 0 ? lastSent : pendingEntries[p.entry];
        if (e.dropped || p.centre.isEmpty())
            continue;
        shares->add({options.company, e.key, p.seq, p.centre, p.value});
    }
    shares->flush();
    // This is kept for the next batch, whose first postings may still belong to this entry.
    if (!pendingEntries.isEmpty())
        lastSent = pendingEntries.last();
    pendingEntries.clear();
    pendingPostings.clear();
    // The entry-number look-ups are planned from statistics: once the
    // book's first rows are in, the company's share of the table is known.
    if (!book->statistics) {
        book->statistics = true;
        db::updateStatistics(db, {QStringLiteral("LANCCONT")});
    }
}

} // namespace importer
