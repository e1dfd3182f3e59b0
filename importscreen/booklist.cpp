/*
 * Keeps the book files chosen for import, reading each file's opening once when it is added. It
 * shows the files as rows in the order importer::orderBookFiles gives. add and remove change
 * given_ and then rebuild rows_ through reorder, so the rows always follow the given files.
 */
#include "importscreen/booklist.h"
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace importscreen {
namespace {

QString identity(const QString& file) {
    const QFileInfo info(file);
    // The canonical path resolves links and "..", so one file given two ways is listed once. When
    // it is empty, as for a missing file, the absolute path is used instead.
    return info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
}

} // namespace

// Files already listed are skipped silently. A file whose opening can't be read is left out and
// its error text returned, while the other files still go in.
QStringList BookList::add(const QStringList& files) {
    QStringList unreadable;
    for (const QString& file : files) {
        const bool listed = std::any_of(given_.cbegin(), given_.cend(), [&](const auto& b) {
            return identity(b.file) == identity(file);
        });
        if (listed)
            continue;
        try {
            given_.append(importer::readOpening(file));
        } catch (const std::exception& e) {
            unreadable.append(QString::fromUtf8(e.what()));
        }
    }
    reorder();
    return unreadable;
}

// Rows out of range are ignored; otherwise every given book with that row's file is removed.
void BookList::remove(int row) {
    if (row < 0 || row >= rows_.size())
        return;
    const QString file = rows_[row].opening.file;
    given_.removeIf([&file](const importer::BookOpening& b) { return b.file == file; });
    reorder();
}

QStringList BookList::files() const {
    QStringList out;
    for (const importer::BookOpening& b : given_)
        out.append(b.file);
    return out;
}

void BookList::reorder() {
    // Ordered files are numbered from 1. Given files the ordering leaves out still appear after
    // them, with 0.
    order_ = given_.isEmpty() ? importer::BookOrder{} : importer::orderBookFiles(files());
    rows_.clear();
    for (const QString& file : std::as_const(order_.files))
        for (const importer::BookOpening& b : std::as_const(given_))
            if (b.file == file)
                rows_.append({b, int(rows_.size()) + 1});
    for (const importer::BookOpening& b : std::as_const(given_))
        if (!order_.files.contains(b.file))
            rows_.append({b, 0});
}

} // namespace importscreen
