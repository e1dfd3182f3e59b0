#include "cli/serverconnection.h"
#include "suite/core/config.h"
#include "suite/core/tokenfile.h"
#include "suite/net/netconnection.h"

namespace cli {

std::unique_ptr<suite::TNetConnection> serverConnection(const Options& o, QTextStream& err) {
    auto net = std::make_unique<suite::TNetConnection>(QStringLiteral("KLT40500.rdmGerArqPrev"));
    const suite::Config& cfg = suite::config();
    QString host = cfg.host;
    int port = cfg.port;
    if (o.has("--servidor")) {
        const QString hp = o.value("--servidor");
        const qsizetype colon = hp.lastIndexOf(u':');
        bool ok = colon > 0;
        if (ok) {
            host = hp.left(colon);
            port = hp.mid(colon + 1).toInt(&ok);
        }
        if (!ok || port <= 0 || port > 65535) {
            err << "gerarqprev: --servidor espera HOST:PORTA\n";
            return nullptr;
        }
    }
    net->SetHost(host);
    net->SetPort(port);
    // An address given on the command line wins over a configured socket.
    if (o.has("--servidor"))
        net->SetSocketPath(QString());
    QString token = o.has("--token") ? o.value("--token") : cfg.token;
    if (o.has("--token-arquivo")) {
        QString why;
        if (!suite::readTokenFile(o.value("--token-arquivo"), token, why)) {
            err << "gerarqprev: " << why << "\n";
            return nullptr;
        }
    }
    net->SetToken(token);
    if (o.has("--base"))
        net->SetBase(o.value("--base"));
    net->SetTimeoutMs(cfg.timeoutMs);
    net->ThrowException = true;
    return net;
}

} // namespace cli
