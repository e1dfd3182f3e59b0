#pragma once
#include "importscreen/findingrecords.h"
#include <QAbstractTableModel>

namespace importscreen {

// The findings of a run as the screen's table shows them. Sorted through a
// proxy on kSortRole: numbers for the line and the field, the text elsewhere.
class FindingsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { File, Line, Record, Field, Severity, Message, ColumnCount };
    static constexpr int kSortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    // As they come during a run (their records are not known yet).
    void append(const QList<importer::Finding>& findings);
    // The run's findings as it ended.
    void reset(const QList<FindingRow>& rows);
    void clear() { reset({}); }
    int errors() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<FindingRow> rows_;
};

// The field of a record as the table names it: "CNPJ (6)", or "6" when the
// record's layout does not name it; empty for a finding about a whole line.
QString fieldText(const QString& record, int field);

} // namespace importscreen
