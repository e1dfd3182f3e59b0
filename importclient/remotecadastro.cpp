#include "importclient/remotecadastro.h"

namespace importclient {

// Not built yet: the server's side comes with its session calls.
RemoteCadastro loadCadastro(suite::TNetConnection&, const QString&) {
    RemoteCadastro r;
    r.status = RemoteCadastro::Status::NotOffered;
    r.message = QStringLiteral("o servidor não oferece o cadastro remoto.");
    return r;
}

RemoteCadastro saveCadastro(suite::TNetConnection& c, const QString& company,
                            const cadastro::Values&) {
    return loadCadastro(c, company);
}

} // namespace importclient
