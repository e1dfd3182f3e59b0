/*
 * Implements the import service over the suite's network connection to one server module. Screen
 * calls share one connection, configured once. Each import builds and configures a connection of
 * its own on the thread that calls import(). Company listing asks the server for every base's
 * companies and keeps those of the connection's own base.
 */
#include "importscreen/netimportservice.h"
#include "suite/core/config.h"

namespace importscreen {
namespace {

// The same module serves the screen's connection and every import's.
const QString kModule = QStringLiteral("KLT40510.rdmImportarEcd");

// As the generation screen sets up its own: the settings' server, asked
// again at each connect, and a failed connect left for the call to report.
void configure(suite::TNetConnection& net) {
    net.ThrowException = false;
    net.BeforeConnect = [](suite::TNetConnection& c) {
        c.SetPort(suite::WebPort());
        c.SetHost(suite::WebURL());
    };
}

} // namespace

NetImportService::NetImportService() : net_(kModule) {
    configure(net_);
}

// A failed call leaves ok false. An unknown method gets a Portuguese sentence of its own, and any
// other failure passes the server's message on.
CompanyList NetImportService::companies() {
    CompanyList out;
    QList<suite::RemoteArg> none;
    const suite::RemoteResult r =
        net_.AppServer().call(QString::fromLatin1(suite::kListBases), none);
    if (!r.ok()) {
        out.message = r.error == suite::RemoteError::UnknownMethod
                          ? QStringLiteral("o servidor não lista as empresas das bases")
                          : r.message;
        return out;
    }
    // Columns are looked up by name, so the packet's column order does not matter.
    const int base = r.packet.indexOf(QStringLiteral("NMBASE"));
    const int code = r.packet.indexOf(QStringLiteral("CDEMPRESA"));
    const int name = r.packet.indexOf(QStringLiteral("NMEMPRESA"));
    const QString mine = net_.Base();
    // A row is kept only when its NMBASE equals the connection's base and its code is not empty.
    // With base B1, rows (B1, 001), (B2, 002) and (B1, empty) give only 001.
    for (qsizetype i = 0; i < r.packet.rows.size(); ++i)
        if (r.packet.rows.value(i, base).toString() == mine &&
            !r.packet.rows.value(i, code).toString().isEmpty())
            out.companies.append(
                {r.packet.rows.value(i, code).toString(), r.packet.rows.value(i, name).toString()});
    // An empty list is still ok.
    out.ok = true;
    return out;
}

importclient::RemoteCadastro NetImportService::loadCadastro(const QString& company) {
    return importclient::loadCadastro(net_, company);
}

importclient::RemoteCadastro NetImportService::saveCadastro(const QString& company,
                                                            const cadastro::Values& values) {
    return importclient::saveCadastro(net_, company, values);
}

importclient::RemoteImportResult
NetImportService::import(const QStringList& files, const importclient::RemoteImportOptions& options,
                         const importclient::RemoteObserver& observer) {
    // Built here on the calling thread, so the screen's net_ is never used from the import's
    // thread.
    suite::TNetConnection net(kModule);
    configure(net);
    return importclient::importRemote(net, files, options, observer);
}

} // namespace importscreen
