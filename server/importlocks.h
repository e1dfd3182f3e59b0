#pragma once
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <optional>

namespace server {

// One remote import per base at a time, across the server's connections.
// A second one is refused, not queued: it would run on books the first is
// still changing, and the workstation waiting would not know for how long.
class ImportLocks {
public:
    struct Holder {
        QString who;
        QDateTime since;
        qint64 handle = 0;
    };
    // Takes the base (keyed by its database) for an import; when another
    // holds it, who does and since when.
    std::optional<Holder> take(const QString& base, const QString& who, qint64 handle);
    // Lets the base go, if that import still holds it.
    void release(const QString& base, qint64 handle);

private:
    QMutex mutex_;
    QHash<QString, Holder> held_;
};

} // namespace server
