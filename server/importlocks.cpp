/*
 * Keeps a mutex-guarded map from each base to its holder. take records the caller only when the
 * base is free, and otherwise returns whoever holds it. release drops the entry only for the
 * handle that took it.
 */
#include "server/importlocks.h"

namespace server {

std::optional<ImportLocks::Holder> ImportLocks::take(const QString& base, const QString& who,
                                                     qint64 handle) {
    const QMutexLocker lock(&mutex_);
    if (const auto it = held_.constFind(base); it != held_.cend())
        return *it;
    held_.insert(base, {who, QDateTime::currentDateTime(), handle});
    return std::nullopt;
}

void ImportLocks::release(const QString& base, qint64 handle) {
    const QMutexLocker lock(&mutex_);
    // An import whose handle no longer matches cannot free a base that another import now holds.
    if (const auto it = held_.find(base); it != held_.end() && it->handle == handle)
        held_.erase(it);
}

} // namespace server
