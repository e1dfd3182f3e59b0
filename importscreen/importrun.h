#pragma once
#include "importscreen/findingrecords.h"
#include "importscreen/importservice.h"
#include <QMutex>
#include <QObject>
#include <atomic>
#include <memory>

class QThread;

namespace importscreen {

// One import on a thread of its own, so that the screen keeps painting and
// answering while the server works. What the import tells on its thread
// reaches the screen's thread as signals, at most one progress and one
// batch of findings waiting at a time, however fast they come.
class ImportRun final : public QObject {
    Q_OBJECT
public:
    ImportRun(ImportService& service, QStringList files, importclient::RemoteImportOptions options,
              QObject* parent = nullptr);
    // Cancels a run still going and waits for it.
    ~ImportRun() override;
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    void start();
    // The import stops at its next look at the flag; finished() follows.
    void cancel() { cancelled_ = true; }
    bool cancelRequested() const { return cancelled_; }

signals:
    void progressed(const importclient::RemoteProgress& progress);
    void found(const QList<importer::Finding>& findings);
    // The result, and its findings with their records: the report's when
    // the server ran the import, else those told along the way.
    void finished(const importclient::RemoteImportResult& result, const QList<FindingRow>& rows);

private:
    void work();
    void deliverProgress();
    void deliverFindings();

    ImportService& service_;
    const QStringList files_;
    const importclient::RemoteImportOptions options_;
    std::atomic<bool> cancelled_{false};
    std::unique_ptr<QThread> thread_;

    // Handed from the import's thread to the screen's.
    QMutex mutex_;
    importclient::RemoteProgress progress_;
    bool progressWaiting_ = false;
    QList<importer::Finding> findings_;
    bool findingsWaiting_ = false;
};

} // namespace importscreen
