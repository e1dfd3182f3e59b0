/*
 * Reads and writes a company's cadastro values through the application server, turning each reply
 * into a RemoteCadastro status and message. Both public calls go through ask, which maps the
 * call's error to a status and, on success, reads the reply's CHAVE and VALOR columns into the
 * value map.
 */
#include "importclient/remotecadastro.h"
#include "suite/core/remote.h"
#include "suite/net/netconnection.h"

namespace importclient {
namespace {

RemoteCadastro ask(suite::TNetConnection& connection, const char* method,
                   QList<suite::RemoteArg> args) {
    RemoteCadastro r;
    const suite::RemoteResult reply =
        connection.AppServer().call(QString::fromLatin1(method), args);
    // Only None falls through to read the packet. UnknownMethod becomes NotOffered with a fixed
    // message. NotFound and BadArguments become Refused and carry the server's message. Every
    // other error becomes Lost.
    switch (reply.error) {
    case suite::RemoteError::None:
        break;
    case suite::RemoteError::UnknownMethod:
        r.status = RemoteCadastro::Status::NotOffered;
        r.message = QStringLiteral("O servidor não oferece o cadastro a partir de uma estação; "
                                   "use gerarqprev cadastro onde o banco está.");
        return r;
    case suite::RemoteError::NotFound:
    case suite::RemoteError::BadArguments:
        r.status = RemoteCadastro::Status::Refused;
        r.message = reply.message;
        return r;
    default:
        r.status = RemoteCadastro::Status::Lost;
        r.message = reply.message;
        return r;
    }
    // Columns are found by name, so their order in the packet does not matter. A reply that lacks
    // either column is treated as Lost, not Refused, and returns no values.
    const int key = reply.packet.indexOf(QStringLiteral("CHAVE"));
    const int value = reply.packet.indexOf(QStringLiteral("VALOR"));
    if (key < 0 || value < 0) {
        r.status = RemoteCadastro::Status::Lost;
        r.message = QStringLiteral("resposta do servidor sem os campos CHAVE e VALOR.");
        return r;
    }
    for (const QVariantList& row : reply.packet.rows)
        r.values.insert(row.value(key).toString(), row.value(value).toString());
    r.status = RemoteCadastro::Status::Done;
    return r;
}

} // namespace

RemoteCadastro loadCadastro(suite::TNetConnection& connection, const QString& company) {
    return ask(connection, suite::kGetCadastro, {suite::RemoteArg::text(company)});
}

RemoteCadastro saveCadastro(suite::TNetConnection& connection, const QString& company,
                            const cadastro::Values& values) {
    QList<suite::RemoteArg> args{suite::RemoteArg::text(company)};
    // Arguments are flattened as the company, then one key and value pair per entry in the map's
    // iteration order. For example, two entries give five arguments.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        args << suite::RemoteArg::text(it.key()) << suite::RemoteArg::text(it.value());
    return ask(connection, suite::kSetCadastro, std::move(args));
}

} // namespace importclient
