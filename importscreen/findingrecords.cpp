/*
 * Attaches to each finding the record type of the line it points at. Each named file is read once,
 * and only up to its highest wanted line. The type is the text between the line's first two bars.
 * Findings with no file or line get an empty record.
 */
#include "importscreen/findingrecords.h"
#include "importer/ecdlines.h"
#include <QFile>
#include <QHash>
#include <algorithm>
#include <exception>

namespace importscreen {
namespace {

// Line number -> record type, for the lines wanted.
using Records = QHash<qint64, QString>;

// wanted: sorted.
Records recordsOf(const QString& file, const QList<qint64>& wanted) {
    Records out;
    QFile f(file);
    // If no lines are wanted or the file cannot be opened, the map is empty, so every finding in
    // that file shows no record.
    if (wanted.isEmpty() || !f.open(QIODevice::ReadOnly))
        return out;
    const qint64 last = wanted.back();
    try {
        importer::LineSource lines(f, file);
        QByteArrayView line;
        for (qint64 n = 1; n <= last && lines.next(line); ++n) {
            if (!std::binary_search(wanted.cbegin(), wanted.cend(), n))
                continue;
            // Only the first line can carry the mark; stripping it lets the leading bar be found.
            if (n == 1 && line.startsWith("\xEF\xBB\xBF")) // a UTF-8 byte-order mark
                line = line.sliced(3);
            if (!line.startsWith('|'))
                continue;
            const qsizetype bar = line.indexOf('|', 1);
            // For "|I250|..." the second bar is at 5, so sliced(1, 4) gives "I250"; a line with no
            // second bar yields an empty type.
            out.insert(n, QString::fromLatin1(line.sliced(1, bar < 0 ? 0 : bar - 1)));
        }
    } catch (const std::exception&) {
        // What was read stands; the rest of the lines go without their record.
    }
    return out;
}

} // namespace

QList<FindingRow> withRecords(const QList<importer::Finding>& findings) {
    QHash<QString, QList<qint64>> wanted;
    for (const importer::Finding& f : findings)
        if (f.place.line > 0 && !f.place.file.isEmpty())
            wanted[f.place.file].append(f.place.line);
    QHash<QString, Records> records;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        QList<qint64> lines = it.value();
        std::sort(lines.begin(), lines.end());
        // Several findings on one line need only one lookup, and recordsOf needs the list sorted
        // for binary_search.
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        records.insert(it.key(), recordsOf(it.key(), lines));
    }
    QList<FindingRow> out;
    out.reserve(findings.size());
    for (const importer::Finding& f : findings)
        out.append({f, records.value(f.place.file).value(f.place.line)});
    return out;
}

} // namespace importscreen
