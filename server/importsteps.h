#pragma once
#include "suite/core/remote.h"
#include <QString>
#include <memory>

namespace remote {
struct MethodDecl;
}

namespace server {

class ImportLocks;
class LocalServer;

// What a connection gives a remote import that is running: a way to tell
// the workstation how it goes, and to hear it ask to stop. Called from the
// connection's thread and from the import's keep-alive.
class ImportLink {
public:
    virtual ~ImportLink() = default;
    // Sends an event ahead of the reply being worked on; false when the
    // client is gone or has not read for too long.
    virtual bool send(const suite::RemoteResult& event) = 0;
    // Whether the client asked to stop this import (CancelImport with its
    // handle) or went away; looked at without waiting.
    virtual bool stopAsked(qint64 handle) = 0;
};

struct ImportSettings {
    QString spool;      // folder of the arriving files; empty: the system's temporary one
    qint64 maxBook = 0; // the largest book taken (bytes)
    QString base;       // the base as the user names it (empty: the default), for messages
    QString baseKey;    // the base's database: two connections to it share the lock
    ImportLocks* locks = nullptr;
};

// A remote import on one connection (docs/protocol.md, "Remote import"):
// its four steps, the spooled files, and the base held while it lasts. At
// most one at a time per connection; whatever is left when the connection
// ends is dropped.
class ImportSteps {
public:
    ImportSteps(LocalServer& methods, ImportSettings settings);
    ~ImportSteps();
    ImportSteps(const ImportSteps&) = delete;
    ImportSteps& operator=(const ImportSteps&) = delete;

    suite::RemoteResult call(const remote::MethodDecl& step, const QList<suite::RemoteArg>& args,
                             ImportLink& link);

private:
    suite::RemoteResult begin(const QList<suite::RemoteArg>& args);
    suite::RemoteResult part(const QList<suite::RemoteArg>& args);
    suite::RemoteResult run(const QList<suite::RemoteArg>& args, ImportLink& link);
    // Ends the import under way, if any: its files removed, its base let go.
    void drop();

    LocalServer& methods_;
    ImportSettings settings_;
    struct Current;
    std::unique_ptr<Current> current_;
};

} // namespace server
