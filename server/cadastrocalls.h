#pragma once
#include "suite/core/remote.h"
#include <QSqlDatabase>

namespace remote {
struct MethodDecl;
}

namespace server {

// GetCadastro (company) and SetCadastro (company, then key and value
// pairs): a company's data its books do not carry, with the command line's
// checks. A refused value answers BadArguments, an unknown company NotFound;
// nothing is kept then. Never throws.
suite::RemoteResult cadastroCall(QSqlDatabase& db, const remote::MethodDecl& decl,
                                 const QList<suite::RemoteArg>& args);

} // namespace server
