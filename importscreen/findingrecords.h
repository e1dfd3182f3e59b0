#pragma once
#include "importer/ecdrecords.h"
#include <QList>
#include <QString>

namespace importscreen {

// A finding with the record type of the line it names ("I250"), empty when
// it names no line or the line cannot be read.
struct FindingRow {
    importer::Finding finding;
    QString record;
};

// The server's findings name the workstation's files and lines: their
// record types are read from those files, each file once, up to the last
// line named in it.
QList<FindingRow> withRecords(const QList<importer::Finding>& findings);

} // namespace importscreen
