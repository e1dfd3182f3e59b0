/*
 * Runs one import on a thread that QThread::create makes, and carries what the import's observer
 * reports to this object's own thread. Progress and findings pass through a mutex-guarded slot,
 * and each slot has a waiting flag. While a delivery is queued, later callbacks overwrite the
 * progress or append to the batch instead of queuing again. The end is queued after every
 * delivery. It joins the thread, clears it and emits finished().
 */
#include "importscreen/importrun.h"
#include <QMutexLocker>
#include <QThread>

namespace importscreen {

ImportRun::ImportRun(ImportService& service, QStringList files,
                     importclient::RemoteImportOptions options, QObject* parent)
    : QObject(parent), service_(service), files_(std::move(files)), options_(std::move(options)) {}

// thread_ is set only between start() and the queued end, so a finished run is destroyed without
// waiting.
ImportRun::~ImportRun() {
    if (thread_) {
        cancel();
        thread_->wait();
    }
}

void ImportRun::start() {
    // work() uses this from the new thread; the destructor's wait keeps the object alive until it
    // returns.
    thread_.reset(QThread::create([this] { work(); }));
    thread_->setObjectName(QStringLiteral("importacao-ecd"));
    thread_->start();
}

void ImportRun::work() {
    QList<importer::Finding> told; // kept here for a run that ends without a report
    importclient::RemoteObserver observer;
    observer.progress = [this](const importclient::RemoteProgress& p) {
        const QMutexLocker lock(&mutex_);
        progress_ = p;
        // std::exchange returns the old flag, so only the first callback since the last delivery
        // queues one. For example, three progress calls before the screen's thread runs give one
        // progressed() carrying the third.
        if (std::exchange(progressWaiting_, true))
            return;
        QMetaObject::invokeMethod(this, &ImportRun::deliverProgress, Qt::QueuedConnection);
    };
    // told is touched only on the import's thread, so it needs no lock.
    observer.finding = [this, &told](const importer::Finding& f) {
        told.append(f);
        const QMutexLocker lock(&mutex_);
        findings_.append(f);
        if (std::exchange(findingsWaiting_, true))
            return;
        QMetaObject::invokeMethod(this, &ImportRun::deliverFindings, Qt::QueuedConnection);
    };
    observer.cancelled = [this] { return cancelled_.load(); };
    const importclient::RemoteImportResult result = service_.import(files_, options_, observer);
    const bool reported = result.status == importclient::RemoteImportResult::Status::Done;
    const QList<FindingRow> rows = withRecords(reported ? result.report.findings : told);
    // Queued after whatever the import told: the screen sees the end last.
    QMetaObject::invokeMethod(
        this,
        [this, result, rows] {
            // Runs on this object's thread after work() has returned. The wait joins whatever tail
            // of the thread remains, and the reset lets the destructor skip cancelling.
            thread_->wait();
            thread_.reset();
            emit finished(result, rows);
        },
        Qt::QueuedConnection);
}

void ImportRun::deliverProgress() {
    importclient::RemoteProgress p;
    {
        const QMutexLocker lock(&mutex_);
        p = progress_;
        progressWaiting_ = false;
    }
    emit progressed(p);
}

void ImportRun::deliverFindings() {
    QList<importer::Finding> batch;
    {
        const QMutexLocker lock(&mutex_);
        // Swapping leaves findings_ empty under the lock, so the next finding starts a new batch
        // and queues a new delivery.
        batch.swap(findings_);
        findingsWaiting_ = false;
    }
    emit found(batch);
}

} // namespace importscreen
