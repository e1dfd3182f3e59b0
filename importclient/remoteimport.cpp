#include "importclient/remoteimport.h"

namespace importclient {

// Not built yet: the server's side comes with its protocol.
RemoteImportResult importRemote(suite::TNetConnection&, const QStringList&,
                                const RemoteImportOptions&, const RemoteObserver&) {
    RemoteImportResult r;
    r.status = RemoteImportResult::Status::NotOffered;
    r.message = QStringLiteral("o servidor não oferece importação remota.");
    return r;
}

} // namespace importclient
