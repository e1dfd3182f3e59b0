#pragma once
#include "importer/ecdrecords.h"
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The books of one import, put in the order of their periods before any of
// them is read, so that the order in which a person types their names or a
// shell lists them does not matter: every book's 0000 is read first; a file
// given twice (or an identical copy) is read once; a substitute book
// (IND_FIN_ESC 1) takes the place of the original of the same period; what is
// still wrong (a gap between two books, two books of overlapping periods, a
// book of another CNPJ) is refused naming the books.
namespace importer {

// What a book's 0000 says: enough to place it among the others.
struct BookOpening {
    QString file;
    QDate start, end; // not valid when the 0000 could not be read
    QString cnpj;
    QString name;     // NOME, decoded as the line's bytes allow (for showing it)
    int finality = 0; // IND_FIN_ESC: 0 original, 1 substitute
    bool placed() const { return start.isValid() && end.isValid() && start <= end; }
};

struct BookOrder {
    QStringList files;       // to read, in this order
    QList<Finding> findings; // errors refuse the import before any book is read
    QStringList notes;       // books left out, and why
};

// The 0000 of a file, from its first line, in any of the encodings and line
// ends the reader takes. A 0000 that cannot be read gives a BookOpening that
// is not placed(); the reader says why when it reads the book. Throws
// std::runtime_error, naming the file, when the file cannot be read.
BookOpening readOpening(const QString& file);

// Orders books whose 0000 were read: by period, substitutes in the place of
// their originals. Books that are not placed() go last, in the given order.
BookOrder orderBooks(const QList<BookOpening>& books);

// Reads every file's 0000 and orders them. Files are the same when their
// canonical paths are; copies of one book (same period, same bytes) are read
// once too. A file that cannot be read is an error finding.
BookOrder orderBookFiles(const QStringList& files);

} // namespace importer
