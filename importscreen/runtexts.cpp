/*
 * Turns a run's progress, status and report into Portuguese texts for the screen. Numbers, sizes
 * and dates go through one Brazilian locale and a fixed day format. The helper sentence() joins a
 * fixed head to the server's reason with one final period. outcomeOf() decides first by how the
 * remote call ended, and only for a call that came back Done by the report's own outcome.
 * reportText() builds a summary line, one line per book, the reconciliation totals, the
 * renumbering count and the notes, each part only when it has something to say.
 */
#include "importscreen/runtexts.h"
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace importscreen {
namespace {

using importclient::RemoteImportResult;
using importclient::RemoteProgress;
using Outcome_ = importer::ImportOutcome;

const QLocale& brazil() {
    // A function-local static is built once, on first use.
    static const QLocale l(QLocale::Portuguese, QLocale::Brazil);
    return l;
}

QString number(qint64 n) {
    // Uses the locale's grouping, so 1234567 becomes "1.234.567".
    return brazil().toString(n);
}

QString size(qint64 bytes) {
    // One decimal in traditional 1024-based units, with a decimal comma: 1536 becomes "1,5 KB".
    return brazil().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString day(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Only the file name shows; the folder is dropped.
QString name(const QString& file) {
    return QFileInfo(file).fileName();
}

const QString kNothingChanged = QStringLiteral("Nada foi alterado no banco.");

// "Head: why." from the server's sentence, whatever its own end.
QString sentence(const QString& head, QString why) {
    // Trims the reason and drops its trailing periods before adding one. Head "X" with " fila
    // cheia.. " gives "X: fila cheia."; an empty or all-period reason gives "X.".
    why = why.trimmed();
    while (why.endsWith(u'.'))
        why.chop(1);
    return why.isEmpty() ? head + u'.' : head + QStringLiteral(": ") + why + u'.';
}

} // namespace

QString progressText(const RemoteProgress& p) {
    // The book counter appears only when the run has more than one book: book 2 of 3 gives "
    // (livro 2 de 3)".
    const QString book =
        p.books > 1 ? QStringLiteral(" (livro %1 de %2)").arg(p.book).arg(p.books) : QString();
    switch (p.stage) {
    case RemoteProgress::Stage::Sending:
        return QStringLiteral("Enviando %1%2 ao servidor: %3 de %4")
            .arg(name(p.file), book, size(p.bytes), size(p.totalBytes));
    case RemoteProgress::Stage::Reading:
        return QStringLiteral("Lendo %1%2: linha %3").arg(name(p.file), book, number(p.line));
    case RemoteProgress::Stage::Reconciling:
        return QStringLiteral("Conferindo os saldos de %1%2 com o servidor")
            .arg(name(p.file), book);
    }
    // A stage outside the cases above gets an empty line.
    return {};
}

Outcome outcomeOf(const RemoteImportResult& r, const QString& company) {
    using S = RemoteImportResult::Status;
    using suite::MsgType;
    switch (r.status) {
    // Only here does the server's message go to detail; the other statuses fold it into the text
    // through sentence() or leave it out.
    case S::NotOffered:
        return {QStringLiteral("O servidor de aplicação não oferece a importação de livros. "
                               "Atualize o servidor ou importe pela linha de comando no "
                               "computador do banco de dados."),
                MsgType::Warning, r.message};
    case S::Busy:
        return {
            sentence(QStringLiteral("Outra importação está em andamento nesta base"), r.message) +
                QStringLiteral(" Tente de novo quando ela terminar."),
            MsgType::Warning,
            {}};
    case S::Refused:
        return {sentence(QStringLiteral("O servidor recusou a importação"), r.message) + u' ' +
                    kNothingChanged,
                MsgType::Error,
                {}};
    case S::Cancelled:
        return {QStringLiteral("Importação cancelada. %1").arg(kNothingChanged),
                MsgType::Information,
                {}};
    case S::Lost:
        return {sentence(QStringLiteral("A conexão com o servidor caiu durante a importação"),
                         r.message) +
                    u' ' + kNothingChanged,
                MsgType::Error,
                {}};
    case S::Done:
        break;
    }
    // Reached only for Done, where the server returned a report.
    const importer::ImportReport& report = r.report;
    switch (report.outcome) {
    case Outcome_::Imported:
        return {QStringLiteral("Livros importados para a empresa %1.").arg(company),
                MsgType::Information,
                {}};
    case Outcome_::Simulated:
        return {QStringLiteral("Simulação concluída: os livros seriam importados para a empresa "
                               "%1. %2")
                    .arg(company, kNothingChanged),
                MsgType::Information,
                {}};
    case Outcome_::Refused:
        // A refusal with errors sends the user to the findings. Without errors, the reconciliation
        // refused, and its reasons are in the report's notes.
        return {(report.hasErrors()
                     ? QStringLiteral("Importação recusada: veja as ocorrências.")
                     : QStringLiteral("Importação recusada pela conferência com o servidor: veja "
                                      "as notas do relatório.")) +
                    u' ' + kNothingChanged,
                MsgType::Error,
                {}};
    case Outcome_::DatabaseError:
        return {
            sentence(QStringLiteral("Erro no banco de dados do servidor"), report.databaseError) +
                u' ' + kNothingChanged,
            MsgType::Error,
            {}};
    case Outcome_::Cancelled:
        return {QStringLiteral("Importação cancelada. %1").arg(kNothingChanged),
                MsgType::Information,
                {}};
    }
    // An outcome outside the cases gives empty text with the default Information type.
    return {};
}

QString reportText(const importer::ImportReport& report) {
    QStringList out;
    // The period runs from the earliest start to the latest end. An invalid date seeds each bound
    // from the first book.
    qint64 entries = 0, postings = 0;
    QDate first, last;
    for (const importer::BookRead& b : report.books) {
        entries += b.counts.entries;
        postings += b.counts.postings;
        if (!first.isValid() || b.start < first)
            first = b.start;
        if (!last.isValid() || b.end > last)
            last = b.end;
    }
    // With 2 books covering 01/01/2022 to 31/12/2022 and 01/01/2023 to 31/12/2023, with 10 and 20
    // entries, the summary reads "2 livros de 01/01/2022 a 31/12/2023: 30 lançamentos, …".
    if (!report.books.isEmpty()) {
        out << QStringLiteral("%1 de %2 a %3: %4 lançamentos, %5 partidas.")
                   .arg(report.books.size() == 1
                            ? QStringLiteral("1 livro")
                            : QStringLiteral("%1 livros").arg(report.books.size()),
                        day(first), day(last), number(entries), number(postings));
    }
    // One line per book, in the report's order.
    for (const importer::BookRead& b : report.books)
        // One arg() per piece: a second arg() would also replace what the
        // first put in (a file named "%10.txt").
        out << QStringLiteral("• %1: %2 a %3, escrituração %4, leiaute %5, %6, %7 linhas; ")
                       .arg(name(b.file), day(b.start), day(b.end), b.kind, b.version, b.encoding,
                            number(b.lines)) +
                   QStringLiteral("%1 contas, %2 centros de custo, %3 lançamentos, %4 partidas.")
                       .arg(number(b.counts.accounts), number(b.counts.costCentres),
                            number(b.counts.entries), number(b.counts.postings));
    // The reconciliation line appears only when the server loaded some book; its totals add up
    // every loaded book.
    int balances = 0, results = 0;
    for (const importer::LoadedBook& b : report.loaded) {
        balances += b.balancesChecked;
        results += b.resultsChecked;
    }
    if (!report.loaded.isEmpty())
        out << QStringLiteral("Conferência: o servidor reproduziu %1 saldos mensais (I155) e %2 "
                              "saldos antes do encerramento (I355) dos livros.")
                   .arg(number(balances), number(results));
    // The renumbering line is left out when no entry was renumbered.
    if (report.renumbered > 0)
        out << QStringLiteral("%1 lançamentos com o número de outro livro receberam sufixo "
                              "(\"-2\", \"-3\"...).")
                   .arg(number(report.renumbered));
    for (const QString& note : report.notes)
        out << QStringLiteral("Nota: %1").arg(note);
    // Lines are joined with "\n" and carry no trailing line end; a report with nothing in it gives
    // an empty string.
    return out.join(u'\n');
}

} // namespace importscreen
