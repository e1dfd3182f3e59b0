#pragma once
#include "importer/importbooks.h"
#include "suite/core/remote.h"
#include <QList>
#include <QStringList>

namespace server {

// What a running remote import tells the workstation, as the events and
// the reply of docs/protocol.md ("Remote import"). Files are named as the
// workstation named them: by their place in its list, and inside texts.
class ImportEvents {
public:
    // paths: where the server keeps the files; names: the workstation's.
    ImportEvents(QStringList paths, QStringList names);

    suite::RemoteResult progress(const importer::ImportProgress& p) const;
    suite::RemoteResult finding(const importer::Finding& f) const;
    // The books read, the books loaded and the notes: what the report
    // holds besides the findings, which went out as they were found.
    QList<suite::RemoteResult> rest(const importer::ImportReport& r) const;
    // RunImport's reply.
    suite::RemoteResult outcome(const importer::ImportReport& r) const;

private:
    QVariant fileOf(const QString& path) const; // its place, or null
    QString named(QString text) const;

    QStringList paths_, names_;
};

} // namespace server
