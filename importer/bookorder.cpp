/*
 * Puts the book files of one import in the order of their periods before any of them is read.
 * orderBookFiles skips repeated paths and byte-identical copies, and reads each remaining file's
 * first line through readOpening. orderBooks then keeps the placed books whose CNPJ matches the
 * first placed book's. It groups them by period, keeps one book per period (a substitute over an
 * original), and checks that the chosen books follow one another day after day. Read failures and
 * copy notes are put before the findings and notes that orderBooks produces, and books that could
 * not be placed go after the ordered ones.
 */
#include "importer/bookorder.h"
#include "importer/ecdencoding.h"
#include "importer/ecdfields.h"
#include "importer/ecdlayout.h"
#include "importer/ecdlines.h"
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace importer {
namespace {

namespace f0000 = layout::f0000;

QString day(const QDate& d) {
    // Every date in a message uses this form; 5 March 2024 shows as "05/03/2024".
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString nameOf(const BookOpening& b) {
    // Messages name a book by its file name alone, without the directories.
    return QFileInfo(b.file).fileName();
}

QString periodOf(const BookOpening& b) {
    return QStringLiteral("%1 a %2").arg(day(b.start), day(b.end));
}

Finding error(const BookOpening& b, int field, const QString& text) {
    return Finding{Finding::Severity::Error, Place{b.file, 1, field}, text};
}

// SHA-256 of the whole file's bytes, used only to tell copies apart; an open or read failure
// throws, and orderBookFiles turns that into an error finding for the file.
QByteArray digestOf(const QString& file) {
    QFile f(file);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        throw std::runtime_error(QStringLiteral("Erro ao ler o arquivo %1: %2")
                                     .arg(file, f.errorString())
                                     .toStdString());
    return hash.result();
}

} // namespace

BookOpening readOpening(const QString& file) {
    BookOpening b;
    b.file = file;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                                     .arg(file, f.errorString())
                                     .toStdString());
    LineSource src(f, file);
    QByteArrayView line;
    // An empty file gives a BookOpening with only its file set, whose invalid dates make it not
    // placed().
    if (!src.next(line))
        return b;
    if (line.startsWith("\xEF\xBB\xBF")) // a UTF-8 byte-order mark
        line = line.sliced(3);
    // After the byte-order mark is dropped, a first line that is not a 0000 also leaves the book
    // unplaced.
    if (!line.startsWith("|0000|"))
        return b;
    // The fields that place the book are ASCII in every encoding; the name
    // alone is decoded, by what this one line shows of the encoding.
    QList<QByteArrayView> fields;
    // Field n lies between the n-th and (n+1)-th bar, so "|0000|LECD|" gives fields[0] "0000"
    // (field 1) and fields[1] "LECD" (field 2); bytes after the last bar are not a field.
    for (qsizetype from = 1, bar = line.indexOf('|', from); bar >= 0;
         from = bar + 1, bar = line.indexOf('|', from))
        fields.append(line.sliced(from, bar - from));
    const auto field = [&fields](int n) {
        // A field number beyond those present reads as an empty view, which the date parser then
        // refuses instead of indexing out of range.
        return n <= fields.size() ? fields[n - 1] : QByteArrayView();
    };
    QDate start, end;
    // Either date unreadable leaves the book unplaced; an end before the start is still stored
    // here and only placed() rejects it.
    if (!parseEcdDate(field(f0000::DtIni), &start) || !parseEcdDate(field(f0000::DtFin), &end))
        return b;
    b.start = start;
    b.end = end;
    b.cnpj = QString::fromLatin1(field(f0000::Cnpj));
    EncodingScan scan;
    // The scan sees only this line, so a line of plain ASCII gives ISO-8859-1 widening even when
    // later lines of the book would show UTF-8.
    scan.feed(line);
    decodeInto(scan.result(), field(f0000::Nome), b.name);
    // Only the exact content "1" marks a substitute; an empty or any other value counts as an
    // original.
    b.finality = field(f0000::IndFinEsc) == "1" ? 1 : 0;
    return b;
}

BookOrder orderBooks(const QList<BookOpening>& books) {
    BookOrder order;
    QList<BookOpening> unplaced;
    // One company's books: the first book given names it.
    const BookOpening* company = nullptr;
    // The map's key orders by start and then by end, which is the order in which chosen is built
    // below.
    QMap<std::pair<QDate, QDate>, QList<BookOpening>> byPeriod;
    for (const BookOpening& b : books) {
        // Unplaced books skip the CNPJ check and grouping, and are appended after the ordered
        // files.
        if (!b.placed()) {
            unplaced.append(b);
            continue;
        }
        if (!company)
            company = &b;
        // A book of another CNPJ gets an error and is left out of files altogether.
        if (b.cnpj != company->cnpj) {
            order.findings.append(
                error(b, f0000::Cnpj,
                      QStringLiteral("CNPJ %1 difere do CNPJ %2 de %3: importe os livros de uma "
                                     "empresa de cada vez.")
                          .arg(b.cnpj, company->cnpj, nameOf(*company))));
            continue;
        }
        byPeriod[{b.start, b.end}].append(b);
    }

    // One book a period: the substitute, when there is one, in the place of
    // the original.
    QList<BookOpening> chosen;
    for (const QList<BookOpening>& same : std::as_const(byPeriod)) {
        QList<BookOpening> originals, substitutes;
        for (const BookOpening& b : same)
            (b.finality == 1 ? substitutes : originals).append(b);
        // Only the second substitute is named; a third or later one of the same period adds no
        // finding of its own.
        if (substitutes.size() > 1)
            order.findings.append(error(
                substitutes[1], f0000::IndFinEsc,
                QStringLiteral("%1 e %2 são livros substitutos do mesmo período (%3): informe "
                               "só o que está em vigor.")
                    .arg(nameOf(substitutes[0]), nameOf(substitutes[1]),
                         periodOf(substitutes[0]))));
        if (originals.size() > 1)
            order.findings.append(error(
                originals[1], f0000::DtIni,
                QStringLiteral("%1 e %2 são dois livros originais do mesmo período (%3) e "
                               "nenhum substitui o outro (0000 IND_FIN_ESC 1): informe um só "
                               "livro para cada período.")
                    .arg(nameOf(originals[0]), nameOf(originals[1]), periodOf(originals[0]))));
        // Each original of a period that also has a substitute gets a note saying it was not read.
        if (!substitutes.isEmpty() && !originals.isEmpty())
            for (const BookOpening& o : std::as_const(originals))
                order.notes.append(
                    QStringLiteral("%1 é o livro substituto de %2 (%3): %2 não foi lido.")
                        .arg(nameOf(substitutes.front()), nameOf(o), periodOf(o)));
        // Each group holds at least one book, so whichever list is non-empty has a front; the
        // first substitute wins over every original.
        chosen.append(substitutes.isEmpty() ? originals.front() : substitutes.front());
    }

    // byPeriod gave them by start, then end. Each book must begin the day
    // after the furthest end before it.
    const BookOpening* reach = nullptr;
    // reach points into chosen, which is not changed during this loop, so the pointer stays valid.
    for (const BookOpening& b : std::as_const(chosen)) {
        // With reach ending 31/12/2023, a book starting 15/12/2023 overlaps; one starting
        // 01/02/2024 leaves the gap 01/01/2024 to 31/01/2024.
        if (reach && b.start <= reach->end)
            order.findings.append(error(
                b, f0000::DtIni,
                QStringLiteral("os períodos de %1 (%2) e de %3 (%4) se sobrepõem, e um livro "
                               "substituto (0000 IND_FIN_ESC 1) substitui só o livro do mesmo "
                               "período: informe um só livro para cada período.")
                    .arg(nameOf(*reach), periodOf(*reach), nameOf(b), periodOf(b))));
        else if (reach && b.start > reach->end.addDays(1))
            order.findings.append(error(
                b, f0000::DtIni,
                QStringLiteral("falta o livro de %1 a %2: %3 termina em %4 e %5 começa em %6; "
                               "importe também o livro desse período.")
                    .arg(day(reach->end.addDays(1)), day(b.start.addDays(-1)), nameOf(*reach),
                         day(reach->end), nameOf(b), day(b.start))));
        // reach only advances to a later end, so a book lying inside an earlier, longer one does
        // not pull the expected next start back.
        if (!reach || b.end > reach->end)
            reach = &b;
        // Books that drew an error are still listed; the errors in findings are what refuse the
        // import.
        order.files.append(b.file);
    }
    for (const BookOpening& b : std::as_const(unplaced))
        order.files.append(b.file);
    return order;
}

BookOrder orderBookFiles(const QStringList& files) {
    QList<BookOpening> openings;
    QList<Finding> unreadable;
    QStringList notes;
    // A path whose canonical form is empty (the file does not exist) falls back to its absolute
    // path, so naming it twice still reports it once.
    QSet<QString> seen; // canonical paths
    QHash<QString, QByteArray> digests;
    // Hashes are cached by path and computed only after period, finality and size already match,
    // so each file is read in full at most once.
    const auto digest = [&digests](const QString& file) {
        auto it = digests.find(file);
        if (it == digests.end())
            it = digests.insert(file, digestOf(file));
        return *it;
    };
    for (const QString& file : files) {
        const QFileInfo info(file);
        const QString canonical =
            info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
        if (seen.contains(canonical))
            continue;
        seen.insert(canonical);
        try {
            const BookOpening b = readOpening(file);
            // A copy of a book already given: the same period and bytes.
            const auto copy = std::find_if(openings.cbegin(), openings.cend(), [&](const auto& o) {
                // Both books must be placed, so two identical unreadable files are never merged as
                // copies.
                return b.placed() && o.placed() && o.start == b.start && o.end == b.end &&
                       o.finality == b.finality && QFileInfo(o.file).size() == info.size() &&
                       digest(o.file) == digest(file);
            });
            if (copy != openings.cend()) {
                notes.append(QStringLiteral("%1 é cópia de %2: lido uma vez.")
                                 .arg(info.fileName(), QFileInfo(copy->file).fileName()));
                continue;
            }
            openings.append(b);
        } catch (const std::exception& e) {
            unreadable.append(
                {Finding::Severity::Error, {file, 0, 0}, QString::fromUtf8(e.what())});
        }
    }
    BookOrder order = orderBooks(openings);
    // Unreadable files come first, then the findings of the ordering.
    order.findings = unreadable + order.findings;
    order.notes = notes + order.notes;
    return order;
}

} // namespace importer
