#pragma once
#include "importer/bookorder.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace importscreen {

struct ListedBook {
    importer::BookOpening opening;
    int place = 0; // in the order the import reads the books, from 1; 0: left out
};

// The ECD files chosen for one import, as the import will take them: each
// with what its 0000 says, in the order of their periods, a substitute in
// the place of its original, copies once (importer::orderBookFiles), the
// files it leaves out last.
class BookList {
public:
    // Adds the files not listed yet (the same file by another path is the
    // same file). Returns why each file that could not be read was left out.
    QStringList add(const QStringList& files);
    void remove(int row);

    const QList<ListedBook>& rows() const { return rows_; }
    bool isEmpty() const { return given_.isEmpty(); }
    QStringList files() const; // as given
    // Books left out and why.
    const QStringList& notes() const { return order_.notes; }
    // What will refuse the import before any book is read (a gap, an
    // overlap, another company's book).
    const QList<importer::Finding>& problems() const { return order_.findings; }

private:
    void reorder();

    QList<importer::BookOpening> given_;
    QList<ListedBook> rows_;
    importer::BookOrder order_;
};

} // namespace importscreen
