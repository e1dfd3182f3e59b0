/*
 * Loader's handlers take the ECD records of one or more files in file order and turn them into
 * writes on one transaction, which the constructor opens and finish() commits or rolls back.
 * opening() closes the previous book and opens the next: it removes the company's entries in the
 * new book's period and records what the stored data around that period looks like. Entries and
 * postings wait in pendingEntries and pendingPostings until sendBatch() sends them, and
 * closeBook() refreshes the period's aggregates and takes the checks' sums. finish() then settles
 * entry numbers, turns the aggregates back on, updates the pictures and reconciles each book
 * before the outcome is chosen. Every write first asks writing(), so after the first error
 * counting and findings go on but nothing more is written.
 */
#include "importer/loader.h"
#include "db/dbgeral.h"
#include "db/sqlrun.h"
#include "importer/composehistory.h"
#include "importer/loaderimpl.h"
#include "importer/reconcile.h"
#include <QSqlError>
#include <QSqlQuery>

namespace importer {

// Every write asks this first: it is false once a database failure, one of the loader's own
// errors, an error from the reader or a case left to the checks has happened, and it never turns
// true again in the same run.
bool Loader::Impl::writing() const {
    return failure.isEmpty() && errors == 0 && !refusedElsewhere && !leftToChecks;
}

// Counting here is what makes writing() false from now on, and what makes finish() refuse the
// import.
void Loader::Impl::error(const Place& place, const QString& text) {
    ++errors;
    findings.append({Finding::Severity::Error, place, text});
}

// A forward-only result must be read to its end before the connection
// runs another statement (PostgreSQL hands rows over one at a time).
void Loader::Impl::loadChart() {
    {
        // The inner braces end the CONTCTBL query once all its rows are read, before the CENTCUST
        // query runs on the same connection; chart is keyed by account code.
        QSqlQuery q = db::run(db, QStringLiteral("CONTCTBL"),
                              QStringLiteral("SELECT CDCONTCTBL, IDNATCONT, IDTIPOCONT,"
                                             " CDCONTANTE, NMCONTCTBL, CDNVCONTCTBL, DTATUALIZ"
                                             " FROM CONTCTBL"));
        while (q.next())
            chart.insert(q.value(0).toString(),
                         {q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString(), q.value(5).toInt(), db::dateOf(q.value(6))});
    }
    QSqlQuery q = db::run(db, QStringLiteral("CENTCUST"),
                          QStringLiteral("SELECT CDCENTCUST, NMCENTCUST, DTATUALIZ FROM CENTCUST"));
    while (q.next())
        centres.insert(q.value(0).toString(), {q.value(1).toString(), db::dateOf(q.value(2))});
}

// With no row, companyStored stays false so writeCompany() inserts the company, and companyCnpj
// stays empty so openBook() compares no CNPJ.
void Loader::Impl::loadCompany() {
    QSqlQuery q = db::run(db, QStringLiteral("EMPRESA"),
                          QStringLiteral("SELECT NRINSJUREMPR, NMRAZSOCEMPR, NMEMPRESA FROM EMPRESA"
                                         " WHERE CDEMPRESA = ?"),
                          {options.company});
    if (q.next()) {
        companyStored = true;
        companyCnpj = digitsOf(q.value(0).toString());
        companyRazao = q.value(1).toString();
        companyShort = q.value(2).toString();
    }
}

// The new book's state replaces the previous one even when the CNPJ is refused, so the handlers
// that follow still count its records.
void Loader::Impl::openBook(const Opening& o, const Place& place) {
    Book b;
    b.report.file = place.file;
    b.report.start = o.start;
    b.report.end = o.end;
    b.report.finality = o.finality;
    book = std::move(b);
    lastSent = {};
    entryPostings = 0;

    const QString cnpj = digitsOf(o.cnpj);
    // On a mismatch the error stops every later write of the run, but the book stays open so its
    // records are still counted and checked.
    if (!companyCnpj.isEmpty() && companyCnpj != cnpj) {
        error({place.file, place.line, 6},
              QStringLiteral("A empresa %1 já está cadastrada com o CNPJ %2; este livro é do "
                             "CNPJ %3. Informe outro código de empresa (--empresa).")
                  .arg(options.company, companyCnpj, cnpj));
        return;
    }
    if (!writing())
        return;

    // A book is the latest when the company has no entries stored or none after its end. For
    // example, with entries stored up to 2023-12-31 and a book ending 2022-12-31, latest is false
    // and hasAfter is true.
    const QVariant lastEntry =
        db::single(db, QStringLiteral("LANCCONT"),
                   QStringLiteral("SELECT MAX(DTLANCCONT) FROM LANCCONT WHERE CDEMPRESA = ?"),
                   {options.company});
    const QDate last = db::dateOf(lastEntry);
    book->latest = !last.isValid() || last <= o.end;
    book->hasAfter = last.isValid() && last > o.end;
    QDate storedStart = db::dateOf(
        db::single(db, QStringLiteral("LANCCONT"),
                   QStringLiteral("SELECT MIN(DTLANCCONT) FROM LANCCONT WHERE CDEMPRESA = ?"),
                   {options.company}));
    const QDate opened = db::dateOf(
        db::single(db, QStringLiteral("SALDINIC"),
                   QStringLiteral("SELECT MIN(DTSALDINIC) FROM SALDINIC WHERE CDEMPRESA = ?"),
                   {options.company}));
    // The SALDINIC date plus one day counts as a start when it comes before the first stored
    // entry. For example, balances dated 2020-12-31 with the first entry on 2021-03-01 give a
    // start of 2021-01-01.
    if (opened.isValid() && (!storedStart.isValid() || opened.addDays(1) < storedStart))
        storedStart = opened.addDays(1);
    book->hasBefore = storedStart.isValid() && storedStart < o.start;
    // The balances at the book's end have to be read before replacePeriod() deletes the period's
    // entries; closeBook() compares them with the balances the new entries give.
    if (book->hasAfter)
        book->oldAtEnd = balancesAt(o.end);

    // writeCompany() needs book->latest, so it must run after the lines above; the key is read
    // after the deletion, and a company with no entries gives a null MAX, read as 0, so the first
    // key is 1.
    writeCompany(o);
    replacePeriod(o.start, o.end);
    nextKey = db::single(db, QStringLiteral("LANCCONT"),
                         QStringLiteral("SELECT MAX(NRLANCCONT) FROM LANCCONT WHERE CDEMPRESA = ?"),
                         {options.company})
                  .toLongLong() +
              1;
    book->firstKey = nextKey;
    // An earlier book of this run that this one replaces in part no
    // longer has those months and closings in the database.
    for (Book& earlier : done) {
        const auto inside = [&](const QDate& start, const QDate& end) {
            return end >= o.start && start <= o.end;
        };
        earlier.periods.removeIf(
            [&](const BookChecks::Period& p) { return inside(p.start, p.end); });
        earlier.balances.removeIf(
            [&](const BookChecks::MonthBalance& m) { return inside(m.start, m.end); });
        earlier.results.removeIf(
            [&](const BookChecks::ResultValue& r) { return inside(r.date, r.date); });
    }
}

// The first book always inserts the company, whether or not it is the latest; after that, only the
// latest book updates it.
void Loader::Impl::writeCompany(const Opening& o) {
    const QString cnpj = digitsOf(o.cnpj);
    if (!companyStored) {
        db::run(db, QStringLiteral("EMPRESA"),
                QStringLiteral("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, NMRAZSOCEMPR,"
                               " NRINSJUREMPR, SGESTADO, NRINSCESTA, CDMUNICIPIO)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {options.company, o.name, o.name, cnpj, textOrNull(o.uf), textOrNull(o.ie),
                 textOrNull(o.municipality)});
        companyStored = true;
        companyCnpj = cnpj;
        companyRazao = companyShort = o.name;
        return;
    }
    if (!book->latest)
        return;
    // The short name follows the legal name unless someone gave it its own.
    const QString shortName = companyShort == companyRazao ? o.name : companyShort;
    db::run(db, QStringLiteral("EMPRESA"),
            QStringLiteral("UPDATE EMPRESA SET NMEMPRESA = ?, NMRAZSOCEMPR = ?, NRINSJUREMPR = ?,"
                           " SGESTADO = ?, NRINSCESTA = ?, CDMUNICIPIO = ? WHERE CDEMPRESA = ?"),
            {shortName, o.name, cnpj, textOrNull(o.uf), textOrNull(o.ie),
             textOrNull(o.municipality), options.company});
    companyCnpj = cnpj;
    companyRazao = o.name;
    companyShort = shortName;
}

// Every entry of the company dated in the period goes: its cost-centre
// shares, its postings, itself. The aggregates follow at the book's end.
void Loader::Impl::replacePeriod(const QDate& start, const QDate& end) {
    const QVariantList range = {options.company, start, end};
    db::run(db, QStringLiteral("PARTCCUS"),
            QStringLiteral("DELETE FROM PARTCCUS WHERE CDEMPRESA = ? AND NRLANCCONT IN"
                           " (SELECT NRLANCCONT FROM LANCCONT WHERE CDEMPRESA = ?"
                           " AND DTLANCCONT >= ? AND DTLANCCONT <= ?)"),
            {options.company, options.company, start, end});
    db::run(db, QStringLiteral("PARTLANC"),
            QStringLiteral("DELETE FROM PARTLANC WHERE CDEMPRESA = ? AND NRLANCCONT IN"
                           " (SELECT NRLANCCONT FROM LANCCONT WHERE CDEMPRESA = ?"
                           " AND DTLANCCONT >= ? AND DTLANCCONT <= ?)"),
            {options.company, options.company, start, end});
    db::run(db, QStringLiteral("LANCCONT"),
            QStringLiteral("DELETE FROM LANCCONT WHERE CDEMPRESA = ? AND DTLANCCONT >= ?"
                           " AND DTLANCCONT <= ?"),
            range);
}

// Any chart lines still buffered are merged and the pending batch is sent before the aggregates
// are refreshed, so the refresh sees every row of the book.
void Loader::Impl::closeBook() {
    if (!book)
        return;
    mergeChart();
    settleOpening();
    sendBatch();
    // A skipped book, or a run that stopped writing, refreshes nothing and is not compared, but
    // its check sums are still taken below.
    if (writing() && !book->skip) {
        const QDate start = book->report.start, end = book->report.end;
        db::refreshAggregates(db, options.company, start, end);
        if (book->hasAfter)
            compareBalances(balancesAt(end), book->oldAtEnd, {book->report.file, 0, 0},
                            QStringLiteral("Os saldos do livro em %1 diferem dos saldos de "
                                           "que partem os livros seguintes já importados "
                                           "(falta importar um livro entre eles, ou um deles "
                                           "difere):")
                                .arg(dayText(end)));
    }
    // Without checks set through readWith(), the book keeps no periods, balances or results, its
    // months count is 0 and finish() has nothing to reconcile for it.
    if (checks) {
        book->periods = checks->balancePeriods();
        book->balances = checks->monthBalances();
        book->results = checks->resultValues();
    }
    book->report.months = static_cast<int>(book->periods.size());
    done.append(std::move(*book));
    book.reset();
}

// Leaves the chart's lines when a record of another kind comes.
void Loader::Impl::pastChart() {
    if (book && !book->accounts.isEmpty())
        mergeChart();
}

// The schema is migrated before the transaction begins, and aggregates are suspended inside it;
// open is set only once the transaction has begun, so the catch rolls back only what was actually
// opened before it rethrows.
Loader::Loader(const QSqlDatabase& db, suite::RemoteServer& methods, Options options)
    : d_(std::make_unique<Impl>()) {
    d_->db = db;
    d_->methods = &methods;
    d_->options = std::move(options);
    try {
        d_->guarded([&] {
            db::applyMigrations(d_->db);
            if (!d_->db.transaction())
                throw db::DatabaseError(
                    QStringLiteral("transação: %1").arg(d_->db.lastError().text()).toStdString());
            d_->open = true;
            db::suspendPostingAggregates(d_->db);
            d_->loadChart();
            d_->loadCompany();
        });
    } catch (...) {
        if (d_->open)
            d_->db.rollback();
        throw;
    }
}

// open is cleared by finish() on every path that ends the transaction, so this rolls back only
// when finish() never ran or the constructor left it open.
Loader::~Loader() {
    if (d_->open)
        d_->db.rollback();
}

// Each opening record first closes the book before it, so a file may hold more than one book.
void Loader::opening(const Opening& o, const Place& p) {
    d_->guarded([&] {
        d_->closeBook();
        d_->openBook(o, p);
    });
}

// A book of any kind other than "G" is counted but never written: its entries and postings return
// early, and the case is left to the checks.
void Loader::bookKind(const BookKind& k, const Place&) {
    if (!d_->book)
        return;
    d_->book->report.kind = k.kind;
    d_->book->report.version = k.version;
    if (k.kind != QLatin1String("G")) {
        d_->book->skip = true;
        d_->leaveToChecks();
    }
}

// The NIRE is written only from the latest book, and an empty NIRE keeps the stored one.
void Loader::openingTerm(const OpeningTerm& t, const Place&) {
    d_->guarded([&] {
        if (!d_->book || !d_->book->latest || !d_->writing() || t.nire.isEmpty())
            return;
        db::run(d_->db, QStringLiteral("EMPRESA"),
                QStringLiteral("UPDATE EMPRESA SET NRREGJUNCOM = ? WHERE CDEMPRESA = ?"),
                {t.nire, d_->options.company});
    });
}

// The line waits in the book until mergeChart() can see every line of the chart.
void Loader::account(const Account& a, const Place& p) {
    if (!d_->book)
        return;
    ++d_->book->report.accounts;
    d_->book->accounts.append({a, p});
}

// The history texts are kept per book, keyed by code, for composeHistory() when the postings come.
void Loader::history(const History& h, const Place&) {
    d_->guarded([&] { d_->pastChart(); });
    if (d_->book)
        d_->book->histories.insert(h.code, h.text);
}

// A centre already known is updated only when the book's date is later and its name differs; the
// map is updated even when nothing is written, so later postings still find the centre. A new
// centre without a valid date takes the book's start.
void Loader::costCentre(const CostCentre& c, const Place&) {
    d_->guarded([&] {
        d_->pastChart();
        if (!d_->book)
            return;
        ++d_->book->report.costCentres;
        const auto it = d_->centres.find(c.code);
        const bool known = it != d_->centres.end();
        if (known && !(c.changed > it->changed && c.name != it->name))
            return;
        d_->centres.insert(c.code, {c.name, c.changed});
        if (!d_->writing())
            return;
        if (known)
            db::run(d_->db, QStringLiteral("CENTCUST"),
                    QStringLiteral("UPDATE CENTCUST SET NMCENTCUST = ?, DTATUALIZ = ?"
                                   " WHERE CDCENTCUST = ?"),
                    {c.name, c.changed, c.code});
        else
            db::run(d_->db, QStringLiteral("CENTCUST"),
                    QStringLiteral("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST, DTATUALIZ)"
                                   " VALUES (?, ?, ?)"),
                    {c.code, c.name, c.changed.isValid() ? c.changed : d_->book->report.start});
    });
}

// The balance periods end the chart and nothing else here; their values reach the loader through
// the checks.
void Loader::balancePeriod(const BalancePeriod&, const Place&) {
    d_->guarded([&] { d_->pastChart(); });
}

// The balances are the checks' to keep (BookChecks::monthBalances()).
void Loader::balance(const Balance&, const Place&) {}

// Every record after the balances calls settleOpening(), so the opening balances are settled
// before the book's first entry. An entry dated outside the book's period is counted and left to
// the checks, and its postings are counted without a pending entry of their own.
void Loader::entry(const Entry& e, const Place&) {
    d_->guarded([&] {
        d_->pastChart();
        d_->settleOpening();
        if (!d_->book || d_->book->skip)
            return;
        Book& b = *d_->book;
        ++b.report.entries;
        d_->entryPostings = 0;
        if (e.date < b.report.start || e.date > b.report.end) {
            d_->leaveToChecks();
            return;
        }
        if (!d_->writing())
            return;
        // Keys come from nextKey in the order the entries are read, continuing from the stored
        // MAX(NRLANCCONT) for the company.
        d_->pendingEntries.append(
            {d_->nextKey++, e.number, e.date, e.kind == QLatin1Char('E'), {}, false});
    });
}

// A posting whose account, or whose cost centre when one is given, is not in the loaded chart or
// centres is counted and left to the checks.
void Loader::posting(const Posting& p, const Place&) {
    d_->guarded([&] {
        if (!d_->book || d_->book->skip)
            return;
        Book& b = *d_->book;
        ++b.report.postings;
        if (!d_->chart.contains(p.account) ||
            (!p.costCentre.isEmpty() && !d_->centres.contains(p.costCentre))) {
            d_->leaveToChecks();
            return;
        }
        if (!d_->writing())
            return;
        // entryIndex points at the last pending entry. It is -1 when none is pending, and that is
        // accepted only when lastSent holds an entry already sent in an earlier batch.
        const int entryIndex = static_cast<int>(d_->pendingEntries.size()) - 1;
        if (entryIndex < 0 && d_->lastSent.key == 0)
            return; // no entry above it: the reader reports the hierarchy
        // Postings are numbered from 1 within their entry, and the book's history text for the
        // code is combined with the posting's own text.
        d_->pendingPostings.append(
            {entryIndex, ++d_->entryPostings, p.account, p.costCentre, p.document,
             composeHistory(b.histories.value(p.historyCode), p.history), p.value, p.side});
        // Sending at kPostingsPerBatch keeps memory bounded however many postings a book has.
        if (d_->pendingPostings.size() >= kPostingsPerBatch)
            d_->sendBatch();
    });
}

void Loader::resultDate(const ResultDate&, const Place&) {
    d_->guarded([&] {
        d_->pastChart();
        d_->settleOpening();
    });
}

// As the balances, the results are the checks' (BookChecks::resultValues()).
void Loader::resultBalance(const ResultBalance&, const Place&) {}

// Only the signatory with code 900, read from the latest book, writes CONTADOR; codes are compared
// after trimming.
void Loader::signatory(const Signatory& s, const Place&) {
    d_->guarded([&] {
        d_->pastChart();
        d_->settleOpening();
        if (!d_->book || !d_->book->latest || !d_->writing() || s.code.trimmed() != "900")
            return;
        const bool stored =
            db::single(d_->db, QStringLiteral("CONTADOR"),
                       QStringLiteral("SELECT COUNT(*) FROM CONTADOR WHERE CDEMPRESA = ?"),
                       {d_->options.company})
                .toLongLong() > 0;
        const QString cpf = digitsOf(s.cpfCnpj);
        // With no accountant stored for the company, a row is inserted from the book; otherwise
        // the COALESCE update below keeps each stored value the book gives as null.
        if (!stored) {
            db::run(d_->db, QStringLiteral("CONTADOR"),
                    QStringLiteral("INSERT INTO CONTADOR (CDEMPRESA, NMCONTADOR, NRCPFRESPONS,"
                                   " NRCRCCONT2, DSENDINTERN, NRTELCONTATO)"
                                   " VALUES (?, ?, ?, ?, ?, ?)"),
                    {d_->options.company, s.name, textOrNull(cpf), textOrNull(s.crc),
                     textOrNull(s.email), textOrNull(s.phone)});
            return;
        }
        // What the book leaves empty keeps what was there.
        db::run(d_->db, QStringLiteral("CONTADOR"),
                QStringLiteral("UPDATE CONTADOR SET NMCONTADOR = COALESCE(?, NMCONTADOR),"
                               " NRCPFRESPONS = COALESCE(?, NRCPFRESPONS),"
                               " NRCRCCONT2 = COALESCE(?, NRCRCCONT2),"
                               " DSENDINTERN = COALESCE(?, DSENDINTERN),"
                               " NRTELCONTATO = COALESCE(?, NRTELCONTATO) WHERE CDEMPRESA = ?"),
                {textOrNull(s.name), textOrNull(cpf), textOrNull(s.crc), textOrNull(s.email),
                 textOrNull(s.phone), d_->options.company});
    });
}

void Loader::readWith(const BookChecks* checks) {
    d_->checks = checks;
}

// Only errors count here: a warning from the reader leaves writing untouched.
void Loader::finding(const Finding& f) {
    if (f.severity == Finding::Severity::Error)
        d_->refusedElsewhere = true;
}

void Loader::endOfFile(const Place&) {
    d_->guarded([&] { d_->closeBook(); });
}

// The steps run in this order: the last book is closed, entry-number clashes become errors, then
// the aggregates are resumed, the foreign keys restored and the pictures updated, and last each
// written book is reconciled. Any exception becomes the failure, and after that the outcome is
// picked from the state.
LoadReport Loader::finish(bool refusedElsewhere, const std::function<bool()>& stop) {
    Impl& d = *d_;
    LoadReport r;
    if (refusedElsewhere)
        d.refusedElsewhere = true;
    try {
        // After a failure the last book is not closed, so it gets neither check sums nor a place
        // among the reported books.
        if (d.failure.isEmpty())
            d.guarded([&] { d.closeBook(); });
        if (d.writing()) {
            if (d.numbers) {
                const EntryNumbers::Outcome n = d.numbers->resolve();
                for (const QString& c : n.clashes)
                    d.error({}, QStringLiteral("O número de lançamento %1, que um livro já usa, "
                                               "seria também o de um número repetido em outro "
                                               "livro da empresa.")
                                    .arg(c));
                r.renumbered = n.renamed;
            }
            db::resumePostingAggregates(d.db);
            db::restoreForeignKeys(d.db, d.keysToRestore);
            d.updatePictures();
            // Reconciling stops at the first book whose differences turn writing() false, so later
            // books are not reconciled.
            for (Book& b : d.done) {
                if (!d.writing())
                    break;
                if (b.skip)
                    continue;
                const Reconciliation rec =
                    reconcile(d.db, *d.methods, d.options.company, b.report.start, b.report.end,
                              b.periods, b.balances, b.results);
                b.report.balancesChecked = rec.balances;
                b.report.resultsChecked = rec.results;
                for (const Finding& f : rec.differences)
                    d.error(f.place, f.text);
            }
        }
    } catch (const std::exception& e) {
        if (d.failure.isEmpty())
            d.failure = QString::fromUtf8(e.what());
    }
    for (const Book& b : d.done)
        r.books.append(b.report);
    // Something left to the checks that the checks did not refuse would mean a book kept without
    // its checks; the error this adds also makes the outcome Refused.
    if (d.leftToChecks && !d.refusedElsewhere)
        d.error({},
                QStringLiteral("Erro interno: o livro foi importado sem as suas conferências."));
    r.findings = d.findings;
    r.notes = d.notes;
    // With no transaction open there is nothing to roll back, so only the failure is reported.
    if (!d.open) {
        r.outcome = LoadReport::Outcome::DatabaseError;
        r.databaseError = d.failure;
        return r;
    }
    // The outcomes are checked in this order: a database failure, then any error or refusal, then
    // simulation, then the caller's stop, and a commit only when none of them applies.
    if (!d.failure.isEmpty()) {
        d.db.rollback();
        d.open = false;
        r.outcome = LoadReport::Outcome::DatabaseError;
        r.databaseError = d.failure;
        return r;
    }
    if (d.errors > 0 || d.refusedElsewhere) {
        d.db.rollback();
        d.open = false;
        r.outcome = LoadReport::Outcome::Refused;
        return r;
    }
    if (d.options.simulate) {
        d.db.rollback();
        d.open = false;
        r.outcome = LoadReport::Outcome::Simulated;
        return r;
    }
    if (stop && stop()) {
        d.db.rollback();
        d.open = false;
        r.outcome = LoadReport::Outcome::Cancelled;
        return r;
    }
    // open is cleared before the commit so the destructor does not roll back; if the commit fails,
    // the rollback is run here instead.
    d.open = false;
    if (!d.db.commit()) {
        r.databaseError = d.db.lastError().text();
        d.db.rollback();
        r.outcome = LoadReport::Outcome::DatabaseError;
        return r;
    }
    r.outcome = LoadReport::Outcome::Imported;
    return r;
}

} // namespace importer
