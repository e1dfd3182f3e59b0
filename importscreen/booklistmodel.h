#pragma once
#include "importscreen/booklist.h"
#include <QAbstractTableModel>

namespace importscreen {

// The chosen files as the screen's table shows them.
class BookListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { File, CompanyName, Cnpj, Period, Finality, Place, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // As BookList's, the table redrawn.
    QStringList add(const QStringList& files);
    void remove(int row);
    const BookList& books() const { return books_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    BookList books_;
};

// "11.222.333/0001-81" for fourteen digits; anything else as it is.
QString cnpjText(const QString& digits);

} // namespace importscreen
