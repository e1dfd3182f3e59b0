#include "netconnection.h"
#include "framechannel.h"
#include "protocol.h"
#include "replyassembler.h"
#include "suite/core/config.h"
#include "tls.h"
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTcpSocket>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <stdexcept>

namespace suite {
namespace {

// Bytes of requests a client sends ahead before it reads a reply: well below
// any socket's default buffers, so that sending never waits for a server
// that is itself waiting for its replies to be read.
constexpr qsizetype kAheadBytes = 32 * 1024;
// Requests sent ahead are written together once they reach this much.
constexpr qsizetype kUnsentBytes = 8 * 1024;

// Whether a TCP connection is encrypted (docs/configuration.md): what leaves
// the machine always is, unless switched off; a trust configured asks for
// it on the loopback too.
bool wantsTls(const Config& c, bool loopback) {
    if (c.tls == QLatin1String("desligado"))
        return false;
    if (c.tls == QLatin1String("ligado"))
        return true;
    return !loopback || !c.tlsFingerprint.isEmpty() || !c.tlsCa.isEmpty();
}
} // namespace

struct TNetConnection::Impl : RemoteServer {
    explicit Impl(TNetConnection& o) : owner(o) {}
    TNetConnection& owner;
    QString host;
    int port = 0;
    bool hostSet = false, portSet = false;
    QString socketPath;
    bool socketSet = false;
    QString token;
    bool tokenSet = false;
    QString base;
    bool baseSet = false;
    int timeoutMs = 0;
    // Qt connects (names, addresses, errors); the calls then go straight
    // over the descriptor.
    proto::FrameChannel channel{proto::kMaxFrame};
    quint64 nextId = 1;
    QString lastError;
    bool refused = false;                     // the last open got as far as a refused greeting
    bool untrusted = false;                   // the last open failed in its TLS handshake
    std::unique_ptr<tls::Context> tlsContext; // for tlsTrust, made once
    tls::ClientTrust tlsTrust;
    // Inside a run's consistent read, which lives and dies with the server's
    // side of this connection.
    bool inRead = false;
    QElapsedTimer sinceUse;

    int timeout() const { return timeoutMs > 0 ? timeoutMs : config().timeoutMs; }
    QString where() const {
        if (!socketPath.isEmpty())
            return socketPath;
        return QStringLiteral("%1:%2").arg(host).arg(port);
    }
    bool connected() const { return channel.isOpen(); }
    void drop() {
        channel.close();
        dropAhead();
    }

    // Keeps a copy of a connected Qt socket's descriptor; the socket itself
    // is thrown away by the caller, closing only its own copy.
    bool adopt(qintptr descriptor) {
        const int fd = ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            lastError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        channel.attach(fd);
        channel.setSpin(config().spinUs);
        return true;
    }

    // The handshake over the connected channel, trusting only what the
    // settings say; false with lastError naming why (and the server's
    // fingerprint, for the administrator to pin).
    bool startTls(const Config& c, int ms) {
        const tls::ClientTrust trust{c.tlsCa, c.tlsFingerprint};
        if (!tlsContext || trust.caFile != tlsTrust.caFile ||
            trust.fingerprint != tlsTrust.fingerprint) {
            tlsContext = tls::Context::client(trust, lastError);
            tlsTrust = trust;
        }
        QString seen;
        std::unique_ptr<tls::Session> session =
            tlsContext ? tls::Session::connect(*tlsContext, channel.descriptor(), host, ms,
                                               lastError, seen)
                       : nullptr;
        if (!session) {
            untrusted = true;
            if (!seen.isEmpty() && !lastError.contains(seen))
                lastError +=
                    QStringLiteral(" (impressão SHA-256 do certificado apresentado: %1)").arg(seen);
            drop();
            return false;
        }
        channel.useTls(std::move(session));
        return true;
    }

    // Connects and greets; false with lastError set on failure.
    bool open() {
        drop();
        refused = false;
        untrusted = false;
        if (owner.BeforeConnect)
            owner.BeforeConnect(owner);
        const Config& c = config();
        if (!hostSet)
            host = c.host;
        if (!portSet)
            port = c.port;
        if (!socketSet)
            socketPath = c.unixSocket;
        const int ms = timeout();
        if (!socketPath.isEmpty()) {
            QLocalSocket s;
            s.connectToServer(socketPath);
            if (!s.waitForConnected(ms)) {
                lastError = s.errorString();
                return false;
            }
            if (!adopt(s.socketDescriptor()))
                return false;
        } else {
            QTcpSocket s;
            s.connectToHost(host, static_cast<quint16>(port));
            if (!s.waitForConnected(ms)) {
                lastError = s.errorString();
                return false;
            }
            if (!adopt(s.socketDescriptor()))
                return false;
            if (wantsTls(c, s.peerAddress().isLoopback()) && !startTls(c, ms))
                return false;
        }
        proto::Hello hello;
        hello.token = tokenSet ? token : c.token;
        hello.server = owner.ServerName;
        hello.base = baseSet ? base : c.base;
        // A whole journal in one reply would be held twice on arrival.
        hello.parts = true;
        if (!channel.write(proto::encodeHello(hello), ms)) {
            lastError = QStringLiteral("falha ao enviar a saudação");
            drop();
            return false;
        }
        QByteArray payload;
        const proto::IoStatus st = channel.read(payload, ms);
        if (st != proto::IoStatus::Ok) {
            lastError = st == proto::IoStatus::Timeout
                            ? QStringLiteral("sem resposta à saudação")
                            : QStringLiteral("conexão recusada na saudação");
            drop();
            return false;
        }
        const RemoteResult welcome = proto::decodeWelcome(payload);
        if (!welcome.ok()) {
            lastError = welcome.message;
            refused = true;
            drop();
            return false;
        }
        lastError.clear();
        return true;
    }

    // The user's sentence for each way a call can fail on the way; why is
    // the technical detail.
    enum class Broke { NoAnswer, Refused, Untrusted, Lost, Late, Garbled };
    Broke openFailure() const {
        return untrusted ? Broke::Untrusted : refused ? Broke::Refused : Broke::NoAnswer;
    }
    RemoteResult transport(Broke how, const QString& why) const {
        QString text;
        switch (how) {
        case Broke::NoAnswer:
            text = TNetConnection::noAnswerText(where());
            break;
        case Broke::Refused:
            text = QStringLiteral("O servidor de aplicação em %1 recusou a conexão: %2.")
                       .arg(where(), lastError);
            break;
        case Broke::Untrusted:
            text = QStringLiteral("Não foi possível uma conexão segura (TLS) com o servidor de "
                                  "aplicação em %1: %2.")
                       .arg(where(), lastError);
            break;
        case Broke::Lost:
            text = QStringLiteral("A conexão com o servidor de aplicação em %1 foi perdida. "
                                  "Verifique a rede e o serviço gerarqprev-server e gere o "
                                  "arquivo novamente.")
                       .arg(where());
            break;
        case Broke::Late:
            text = QStringLiteral("O servidor de aplicação em %1 não respondeu a tempo. Verifique "
                                  "o serviço gerarqprev-server e gere o arquivo novamente.")
                       .arg(where());
            break;
        case Broke::Garbled:
            text = QStringLiteral("O servidor de aplicação em %1 enviou uma resposta inválida. "
                                  "Verifique se ele e este programa são da mesma versão.")
                       .arg(where());
            break;
        }
        return RemoteResult::failure(
            how == Broke::Garbled ? RemoteError::BadFrame : RemoteError::Transport, text, why);
    }

    // Requests on the wire whose replies are not read yet, oldest first.
    struct Ahead {
        quint64 id;
        QString method;
        QList<RemoteArg> args;
        qsizetype bytes;
    };
    std::deque<Ahead> ahead;
    qsizetype aheadBytes = 0;
    QByteArray unsent;         // frames of requests sent ahead, not yet written
    qsizetype unsentCount = 0; // how many requests those frames are (the last of ahead)
    qsizetype unsentRoom = 0;  // what the batch may take (FrameChannel::sendRoom)
    bool aheadBroken = false;  // a request sent ahead could not be written

    int aheadRoom() const override {
        const int window = config().window;
        if (window <= 1 || !connected() || aheadBroken || aheadBytes >= kAheadBytes)
            return 0;
        return std::max(0, window - static_cast<int>(ahead.size()));
    }

    bool sendAhead(const QString& method, const QList<RemoteArg>& args) override {
        if (aheadRoom() <= 0)
            return false;
        proto::Request req;
        req.id = nextId++;
        req.method = method;
        req.args = args;
        const QByteArray frame = proto::frame(proto::encodeRequest(req));
        // Never wait to send ahead: a server that writes its replies before
        // it reads on would wait for this client to read them. The room is
        // measured once a batch; what is queued meanwhile only shrinks.
        if (unsent.isEmpty())
            unsentRoom = channel.sendRoom();
        if (unsent.size() + frame.size() > unsentRoom)
            return false;
        // Held until the next call, or a few kilobytes: the requests sent
        // ahead in one go leave in one system call (one TLS record).
        unsent += frame;
        ++unsentCount;
        ahead.push_back({req.id, method, args, frame.size()});
        aheadBytes += frame.size();
        if (unsent.size() >= kUnsentBytes)
            sendUnsent();
        return true;
    }

    // The requests sent ahead and not yet written; a failure is seen by
    // the call that awaits one of their replies.
    void sendUnsent() {
        if (unsent.isEmpty())
            return;
        if (!channel.writeFrames(unsent, timeout()))
            aheadBroken = true;
        unsent.clear();
        unsentCount = 0;
    }

    // Whether a call for this method and these arguments is the one whose
    // request went ahead first.
    bool isNext(const QString& method, const QList<RemoteArg>& args) const {
        return !ahead.empty() && !aheadBroken && ahead.front().method == method &&
               ahead.front().args == args;
    }

    // Replies nobody will ask for any more are read and dropped, so the
    // next reply read is the next call's; false when that fails.
    bool forgetAhead() {
        const int ms = timeout();
        while (!ahead.empty()) {
            QByteArray payload;
            RemoteResult ignored;
            QString err;
            proto::ReplyAssembler assembler(ahead.front().id);
            for (;;) {
                if (channel.read(payload, ms) != proto::IoStatus::Ok)
                    return false;
                const auto step = assembler.take(payload, ignored, err);
                if (step == proto::ReplyAssembler::Step::Bad)
                    return false;
                if (step == proto::ReplyAssembler::Step::Done)
                    break;
            }
            popAhead();
        }
        return true;
    }
    void popAhead() {
        aheadBytes -= ahead.front().bytes;
        ahead.pop_front();
    }
    void dropAhead() {
        ahead.clear();
        aheadBytes = 0;
        unsent.clear();
        unsentCount = 0;
        aheadBroken = false;
    }

    RemoteResult call(const QString& method, QList<RemoteArg>& args) override {
        // While half of what went ahead is written, the server has work:
        // the rest waits, so that requests leave in large batches and the
        // server's replies to them come back so (fewer TLS records).
        const auto written = static_cast<qsizetype>(ahead.size()) - unsentCount;
        const bool queued = isNext(method, args);
        if (!queued || written <= unsentCount)
            sendUnsent();
        quint64 id = 0;
        if (!ahead.empty()) {
            if (queued && !aheadBroken) {
                const Ahead& next = ahead.front();
                id = next.id; // already on the wire: only its reply is awaited
                popAhead();
            } else if (aheadBroken || !forgetAhead()) {
                drop();
                return transport(Broke::Lost,
                                 QStringLiteral("conexão perdida antes de %1.").arg(method));
            }
        }
        const int ms = timeout();
        if (id == 0) {
            // A server restarted (or one that let an idle client go) has
            // closed the connection meanwhile: connect again, unseen, unless
            // a run's read was going on over it.
            const bool idle =
                !sinceUse.isValid() || sinceUse.elapsed() >= TNetConnection::kIdleCheckMs;
            if (connected() && idle && channel.idleBroken()) {
                drop();
                if (inRead)
                    return transport(Broke::Lost,
                                     QStringLiteral("conexão perdida antes de %1.").arg(method));
            }
            if (!connected() && !open())
                return transport(openFailure(), QStringLiteral("%1: %2").arg(method, lastError));
            proto::Request req;
            req.id = nextId++;
            req.method = method;
            req.args = args;
            if (!channel.write(proto::encodeRequest(req), ms)) {
                drop();
                return transport(Broke::Lost,
                                 QStringLiteral("conexão perdida ao enviar %1.").arg(method));
            }
            id = req.id;
        }
        sinceUse.start();
        QByteArray payload;
        RemoteResult result;
        proto::ReplyAssembler assembler(id);
        for (;;) {
            // The timeout bounds the wait for each message, so a long reply
            // in parts is never cut while it keeps arriving.
            const proto::IoStatus st = channel.read(payload, ms);
            if (st != proto::IoStatus::Ok) {
                // A late reply would answer the next call: start afresh.
                drop();
                switch (st) {
                case proto::IoStatus::Timeout:
                    return transport(
                        Broke::Late,
                        QStringLiteral("sem resposta a %1 em %2 ms.").arg(method).arg(ms));
                case proto::IoStatus::BadFrame:
                    return transport(
                        Broke::Garbled,
                        QStringLiteral("quadro inválido na resposta a %1.").arg(method));
                default:
                    return transport(Broke::Lost,
                                     QStringLiteral("conexão perdida durante %1.").arg(method));
                }
            }
            QString err;
            const auto step = assembler.take(payload, result, err);
            if (step == proto::ReplyAssembler::Step::Done)
                break;
            if (step == proto::ReplyAssembler::Step::Bad) {
                drop();
                return transport(Broke::Garbled,
                                 QStringLiteral("resposta inválida a %1: %2").arg(method, err));
            }
        }
        if (result.ok()) {
            qsizetype k = 0;
            for (RemoteArg& a : args)
                if (a.byRef && a.kind == RemoteArg::Kind::Text && k < result.byRef.size())
                    a.value = result.byRef[k++];
        }
        return result;
    }

    RemoteResult beginReadSnapshot() override {
        QList<RemoteArg> none;
        inRead = false;
        RemoteResult r = call(QString::fromLatin1(kBeginReadSnapshot), none);
        inRead = r.ok();
        return r;
    }

    // A lost connection has ended the snapshot with it, and a server that
    // refused to begin one has nothing to end: nothing to send.
    void endReadSnapshot() noexcept override {
        const bool held = inRead;
        inRead = false;
        if (!held || !connected())
            return;
        try {
            QList<RemoteArg> none;
            call(QString::fromLatin1(kEndReadSnapshot), none);
        } catch (...) {
        }
    }
};

TNetConnection::TNetConnection(QString serverName)
    : ServerName(std::move(serverName)), d(std::make_unique<Impl>(*this)) {}

TNetConnection::~TNetConnection() = default;

void TNetConnection::SetHost(const QString& host) {
    d->host = host;
    d->hostSet = true;
}
QString TNetConnection::Host() const {
    return d->hostSet ? d->host : config().host;
}
void TNetConnection::SetPort(int port) {
    d->port = port;
    d->portSet = true;
}
int TNetConnection::Port() const {
    return d->portSet ? d->port : config().port;
}
void TNetConnection::SetSocketPath(const QString& path) {
    d->socketPath = path;
    d->socketSet = true;
}
void TNetConnection::SetToken(const QString& token) {
    d->token = token;
    d->tokenSet = true;
}
void TNetConnection::SetBase(const QString& base) {
    d->base = base;
    d->baseSet = true;
}
QString TNetConnection::Base() const {
    return d->baseSet ? d->base : config().base;
}
void TNetConnection::SetTimeoutMs(int ms) {
    d->timeoutMs = ms;
}

QString TNetConnection::LastError() const {
    return d->lastError;
}

QString TNetConnection::noAnswerText(const QString& where) {
    return QStringLiteral("O servidor de aplicação em %1 não está respondendo. Verifique se o "
                          "serviço gerarqprev-server está ativo.")
        .arg(where);
}

bool TNetConnection::Connected() const {
    return d->connected();
}

void TNetConnection::SetConnected(bool on) {
    if (!on) {
        d->drop();
        return;
    }
    if (d->connected())
        return;
    if (!d->open() && ThrowException)
        throw std::runtime_error(
            d->transport(d->openFailure(), d->lastError).message.toStdString());
}

RemoteServer& TNetConnection::AppServer() {
    return *d;
}

} // namespace suite
