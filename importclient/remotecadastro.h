#pragma once
#include "cadastro/cadastro.h"
#include <QString>

namespace suite {
class TNetConnection;
}

// The company's data the ECD does not carry, read and kept by the
// application server for a workstation (the same checks as the command line).
namespace importclient {

struct RemoteCadastro {
    enum class Status {
        Done,
        NotOffered, // the server does not offer it
        Refused,    // message says why (unknown company, a value refused); nothing kept
        Lost,       // the connection failed
    };
    Status status = Status::Lost;
    QString message;         // Portuguese, when not Done
    cadastro::Values values; // load: every key; save: as kept
};

RemoteCadastro loadCadastro(suite::TNetConnection& connection, const QString& company);
RemoteCadastro saveCadastro(suite::TNetConnection& connection, const QString& company,
                            const cadastro::Values& values);

} // namespace importclient
