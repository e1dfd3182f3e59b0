/*
 * Implements BookChecks. Each ECD record first goes to State::check, which updates counts, running
 * sums and findings, and then to the downstream handler. An entry's totals are closed when the
 * next entry, a signatory or the end of file arrives. endOfFile runs the whole-book checks in a
 * fixed order, adds one overflow line per check, and only then forwards. The accessors return what
 * State gathered, and they are complete once endOfFile has run.
 */
#include "importer/bookchecksstate.h"

namespace importer {

BookChecks::BookChecks() : d_(std::make_unique<State>()) {
    // Points at State's own none member when no handler is given, so forwarding never needs a null
    // test.
    d_->downstream = &d_->none;
}

BookChecks::BookChecks(EcdHandler& downstream) : d_(std::make_unique<State>()) {
    d_->downstream = &downstream;
}

BookChecks::~BookChecks() = default;

// Every record is checked, then passed on.
#define IMPORTER_CHECK_THEN_PASS(method, Type)                                                     \
    void BookChecks::method(const Type& r, const Place& p) {                                       \
        d_->check(r, p);                                                                           \
        d_->downstream->method(r, p);                                                              \
    }
// Expands to one method per record type in IMPORTER_ECD_RECORDS. Each checks the record before
// passing it on, so the loader sees it after its findings are counted.
IMPORTER_ECD_RECORDS(IMPORTER_CHECK_THEN_PASS)
#undef IMPORTER_CHECK_THEN_PASS

void BookChecks::State::check(const Opening& o, const Place& p) {
    // The file name is taken here, for the per-check summary lines.
    file = p.file;
    // A second 0000 is reported as an error, but it still replaces the opening kept for the period
    // checks.
    if (haveOpening)
        error(Check::Repeated, p, QStringLiteral("Mais de um registro 0000 no arquivo."));
    haveOpening = true;
    opening = o;
    // The second argument of at is the field number used in the finding's place, here field 17 of
    // the 0000 record.
    if (o.tipEcd == 2)
        error(Check::Kind, at(p, 17),
              QStringLiteral("Escrituração de sociedade em conta de participação (0000 TIP_ECD "
                             "= 2) não é importada: é o livro da SCP, não o da empresa."));
    if (o.identMf == QLatin1String("S"))
        error(Check::Kind, at(p, 19),
              QStringLiteral("Escrituração em moeda funcional (0000 IDENT_MF = S) ainda não é "
                             "importada."));
    checkText(o.name, p, 5, QStringLiteral("O nome empresarial"));
}

void BookChecks::State::check(const BookKind& k, const Place& p) {
    haveKind = true;
    kind = k;
    // Any book kind other than "G" is refused with the text from kindRefusal.
    if (k.kind != QLatin1String("G"))
        error(Check::Kind, at(p, 2), kindRefusal(k.kind));
}

void BookChecks::State::check(const OpeningTerm&, const Place&) {}

void BookChecks::State::check(const Entry& e, const Place& p) {
    // Closes the previous entry first, so an entry's balance is checked only when the next record
    // that ends it arrives.
    closeEntry();
    ++counts.entries;
    current.open = true;
    current.entry = e;
    current.place = p;
    current.debits = current.credits = 0;
    // Entries of kind 'E' are marked as closing entries, and the Julian day serves as the day key.
    current.closing = e.kind == QLatin1Char('E');
    current.month = monthOf(e.date);
    current.day = static_cast<int>(e.date.toJulianDay());
    if (!inBook(e.date))
        error(Check::Period, at(p, 3),
              QStringLiteral("Lançamento %1 com data %2, fora do período do livro (%3 a %4).")
                  .arg(e.number, dateText(e.date), dateText(opening.start), dateText(opening.end)));
    checkText(e.number, p, 2, QStringLiteral("O número do lançamento"));
}

void BookChecks::State::check(const Posting& q, const Place& p) {
    ++counts.postings;
    // A posting with no open entry is still counted and its texts are checked, but it changes no
    // sums.
    if (current.open) {
        // Only 'D' counts as a debit; any other side counts as a credit.
        const bool debit = q.side == QLatin1Char('D');
        (debit ? current.debits : current.credits) += q.value;
        const auto [a, c] = used(q.account, q.costCentre, p, 2);
        State::AccountInfo& info = accounts[a];
        info.moved = true;
        // Month sums are keyed by account, cost centre and the entry's month. The first posting
        // line is kept as the place for findings about that month.
        Sums& month = sums[monthKey(a, c, current.month)];
        (debit ? month.debits : month.credits) += q.value;
        if (month.firstPostingLine == 0)
            month.firstPostingLine = p.line;
        // Result accounts are also summed per day, signed with debits positive, for the I355
        // comparison.
        if (info.result())
            addDay(pairKey(a, c), debit ? q.value : -q.value);
    }
    QString standard;
    // A code not found among the histories is recorded in unknownHistories with this place. The
    // length check then uses an empty standard text.
    if (!q.historyCode.isEmpty()) {
        auto h = histories.constFind(q.historyCode);
        if (h != histories.cend())
            standard = *h;
        else
            State::use(unknownHistories[q.historyCode], at(p, 7));
    }
    const qsizetype length = composedHistoryLength(standard, q.history);
    if (length > kHistoryLengthWarned)
        warning(Check::LongHistory, at(p, 8),
                QStringLiteral("Histórico com %1 caracteres no lançamento %2 (mais de %3).")
                    .arg(length)
                    .arg(current.entry.number)
                    .arg(kHistoryLengthWarned));
    checkText(q.document, p, 6, QStringLiteral("O documento"));
    checkText(q.history, p, 8, QStringLiteral("O histórico"));
}

void BookChecks::State::check(const Signatory& g, const Place& p) {
    // A signatory closes the open entry, so the last entry before it is checked.
    closeEntry();
    checkText(g.name, p, 2, QStringLiteral("O nome do signatário"));
}

void BookChecks::finding(const Finding& f) {
    // Findings from the reader are counted under Check::Form and forwarded unchanged.
    d_->report(Check::Form, f.severity, f.place, f.text);
    d_->downstream->finding(f);
}

void BookChecks::endOfFile(const Place& p) {
    State& s = *d_;
    // When no 0000 arrived, the file name comes from the end-of-file place, so the summary lines
    // still name the file.
    if (s.file.isEmpty())
        s.file = p.file;
    s.closeEntry();
    if (!s.haveOpening)
        s.error(Check::Missing, p, QStringLiteral("O arquivo não tem o registro 0000."));
    if (!s.haveKind)
        s.error(Check::Missing, p,
                QStringLiteral("O arquivo não tem o registro I010 (tipo de livro)."));
    // These run after closeEntry, so the last entry's sums are included.
    s.endChart();
    s.endUses();
    s.endBalances();
    s.endResults();
    s.endIdle();
    s.summarise();
    s.downstream->endOfFile(p);
}

void BookChecks::State::summarise() {
    for (int i = 0; i < static_cast<int>(Check::Count); ++i) {
        // A check with more than kShownPerCheck findings gets one extra line. For example, 23
        // findings give "3 more". The line is an error when any hidden finding was an error.
        const qint64 more = perCheck[i] - kShownPerCheck;
        if (more <= 0)
            continue;
        findings.append(
            {hiddenErrors[i] > 0 ? Finding::Severity::Error : Finding::Severity::Warning,
             Place{file, 0, 0},
             QStringLiteral("Mais %1 ocorrências não listadas: %2.")
                 .arg(more)
                 .arg(QString::fromUtf8(kCheckNames[i]))});
    }
}

const QList<Finding>& BookChecks::findings() const {
    return d_->findings;
}
int BookChecks::errorCount() const {
    return d_->errors;
}
int BookChecks::warningCount() const {
    return d_->warnings;
}
const Opening& BookChecks::openingRecord() const {
    return d_->opening;
}
const BookKind& BookChecks::bookKindRecord() const {
    return d_->kind;
}
const BookChecks::Counts& BookChecks::counts() const {
    return d_->counts;
}
const QList<BookChecks::Period>& BookChecks::balancePeriods() const {
    return d_->balancePeriods;
}
const QList<BookChecks::MonthBalance>& BookChecks::monthBalances() const {
    return d_->monthBalances;
}
const QList<BookChecks::ResultValue>& BookChecks::resultValues() const {
    return d_->resultValues;
}

QHash<QString, qint64> BookChecks::initialBalances() const {
    QHash<QString, qint64> out;
    // The high 32 bits of each track key index accountCodes, and startInitial is summed over the
    // account's cost centres. For example, 100 and -40 give 60.
    for (auto it = d_->tracks.cbegin(); it != d_->tracks.cend(); ++it)
        out[d_->accountCodes[static_cast<size_t>(it.key() >> 32)]] += it->startInitial;
    return out;
}

} // namespace importer
