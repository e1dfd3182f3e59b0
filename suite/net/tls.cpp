/*
 * Wraps OpenSSL for the connection layer. A Context holds one SSL_CTX: a server's is loaded from
 * PEM certificate and key files, and a client's carries a ClientTrust that verifyServer applies.
 * Session::connect and Session::accept handshake on a socket made non-blocking, polling up to one
 * deadline. connect hands a stack Verdict to the callback through SSL ex-data, so a refusal can
 * name the fingerprint seen and the reason. Afterwards read and write follow recv/send
 * conventions.
 */
#include "tls.h"
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

namespace suite::tls {
namespace {

// Takes the newest queued error as text and empties the queue, so a later call cannot report this
// failure; empty when nothing was queued.
QString lastOpenSslError() {
    const unsigned long e = ERR_peek_last_error();
    ERR_clear_error();
    if (e == 0)
        return {};
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// Upper-case hex pairs joined by colons, the form normalizeFingerprint produces, so the two
// compare directly; a 32-byte digest gives 95 characters. Empty for a null certificate or a failed
// digest.
QString fingerprintOf(X509* cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), md, &len) != 1)
        return {};
    QStringList pairs;
    for (unsigned int i = 0; i < len; ++i)
        pairs << QStringLiteral("%1").arg(md[i], 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1Char(':'));
}

// tm_mon counts from 0 and tm_year from 1900, hence the adjustments; "?" when the time is missing
// or unparsable.
QString whenOf(const ASN1_TIME* t) {
    tm out{};
    if (!t || ASN1_TIME_to_tm(t, &out) != 1)
        return QStringLiteral("?");
    return QStringLiteral("%1/%2/%3")
        .arg(out.tm_mday, 2, 10, QLatin1Char('0'))
        .arg(out.tm_mon + 1, 2, 10, QLatin1Char('0'))
        .arg(out.tm_year + 1900);
}

// What a client's check of the server's certificate found, kept on the
// connection for the message that follows a refusal.
struct Verdict {
    const ClientTrust* trust = nullptr;
    QString seen;
    QString why;
};

// One ex-data slot, allocated on first use and shared by every SSL object in the process.
int verdictIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// A pinned certificate is trusted for itself: its chain is not asked for,
// its dates still are. A CA file's trust is OpenSSL's own verification.
extern "C" int verifyServer(int preverified, X509_STORE_CTX* store) {
    // The SSL object is found through the store context, and the Verdict through the SSL object;
    // without a Verdict or trust every certificate is refused.
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* v = ssl ? static_cast<Verdict*>(SSL_get_ex_data(ssl, verdictIndex())) : nullptr;
    if (!v || !v->trust)
        return 0;
    const int depth = X509_STORE_CTX_get_error_depth(store);
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    // Only depth 0 is the server's own certificate; its fingerprint is recorded before any
    // decision, so a refusal can still report it.
    if (depth == 0)
        v->seen = fingerprintOf(cert);
    const ClientTrust& t = *v->trust;
    // Pinned mode ignores preverified, so an unknown or self-signed issuer does not matter.
    // Certificates above the leaf pass. Returning 1 overrides OpenSSL's findings, expiry included,
    // so the leaf's dates are checked here by hand after the pin matches.
    if (!t.fingerprint.isEmpty()) {
        if (depth > 0)
            return 1;
        if (normalizeFingerprint(t.fingerprint) != v->seen) {
            v->why = QStringLiteral("a impressão SHA-256 do certificado do servidor (%1) não é a "
                                    "configurada em servidor/tls_impressao (%2)")
                         .arg(v->seen, normalizeFingerprint(t.fingerprint));
            return 0;
        }
        if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0) {
            v->why = QStringLiteral("o certificado do servidor venceu em %1")
                         .arg(whenOf(X509_get0_notAfter(cert)));
            return 0;
        }
        if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0) {
            v->why = QStringLiteral("o certificado do servidor só vale a partir de %1")
                         .arg(whenOf(X509_get0_notBefore(cert)));
            return 0;
        }
        return 1;
    }
    // CA mode keeps OpenSSL's verdict. On a refusal, expiry gets its own wording and any other
    // error is named by OpenSSL's text.
    if (!t.caFile.isEmpty()) {
        if (preverified)
            return 1;
        const int err = X509_STORE_CTX_get_error(store);
        v->why = err == X509_V_ERR_CERT_HAS_EXPIRED
                     ? QStringLiteral("o certificado do servidor venceu em %1")
                           .arg(whenOf(X509_get0_notAfter(cert)))
                     : QStringLiteral("o certificado do servidor não é confirmado pela "
                                      "autoridade de %1 (%2)")
                           .arg(t.caFile, QString::fromLatin1(X509_verify_cert_error_string(err)));
        return 0;
    }
    // Neither CA nor pin: the chain passes so the leaf is reached and its fingerprint recorded,
    // then the leaf is refused with a message that carries the fingerprint.
    if (depth > 0)
        return 1;
    v->why = QStringLiteral("este computador ainda não confia no servidor. A impressão SHA-256 do "
                            "certificado dele é %1: se for a do servidor do escritório, grave-a "
                            "em servidor/tls_impressao nas configurações (ou indique a autoridade "
                            "em servidor/tls_ca)")
                 .arg(v->seen);
    return 0;
}

// Waits for the socket as the handshake asked; false when the time is up.
bool waitFor(int fd, bool write, const QDeadlineTimer& deadline) {
    // A negative remaining time is a timer that never expires, passed to poll as -1. EINTR retries
    // with the time then left; a timeout or any other poll error ends the wait.
    pollfd p{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        const int r = ::poll(&p, 1, left < 0 ? -1 : static_cast<int>(left));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

bool makeNonBlocking(int fd) {
    const int fl = ::fcntl(fd, F_GETFL);
    return fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

SSL_CTX* newContext(const SSL_METHOD* method) {
    SSL_CTX* ctx = SSL_CTX_new(method);
    if (!ctx)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Frames are written from a buffer that may move between retries, and
    // a partial write is taken like a short send().
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ctx;
}

} // namespace

// For example "ab cd-1" becomes "ABCD1", then "AB:CD"; an odd trailing digit is dropped because
// only whole pairs are taken.
QString normalizeFingerprint(const QString& typed) {
    QString hex = typed.toUpper();
    hex.remove(QRegularExpression(QStringLiteral("[^0-9A-F]")));
    QStringList pairs;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        pairs << hex.mid(i, 2);
    return pairs.join(QLatin1Char(':'));
}

Context::~Context() {
    SSL_CTX_free(ctx_);
}

std::unique_ptr<Context> Context::server(const QString& certFile, const QString& keyFile,
                                         QString& error) {
    // Each early return frees the partly built context through the unique_ptr and the destructor's
    // SSL_CTX_free.
    std::unique_ptr<Context> c(new Context);
    c->ctx_ = newContext(TLS_server_method());
    if (!c->ctx_) {
        error = lastOpenSslError();
        return nullptr;
    }
    // Tickets would sit unread in an idle client's socket, which takes
    // bytes nobody asked for as a broken connection.
    SSL_CTX_set_num_tickets(c->ctx_, 0);
    if (SSL_CTX_use_certificate_chain_file(c->ctx_, QFile::encodeName(certFile).constData()) != 1) {
        error = QStringLiteral("não foi possível ler o certificado %1: %2")
                    .arg(certFile, lastOpenSslError());
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey_file(c->ctx_, QFile::encodeName(keyFile).constData(),
                                    SSL_FILETYPE_PEM) != 1) {
        error =
            QStringLiteral("não foi possível ler a chave %1: %2").arg(keyFile, lastOpenSslError());
        return nullptr;
    }
    // The fingerprint kept is that of the chain file's leaf, the certificate clients see at depth
    // 0.
    if (SSL_CTX_check_private_key(c->ctx_) != 1) {
        error = QStringLiteral("a chave %1 não é a do certificado %2").arg(keyFile, certFile);
        return nullptr;
    }
    c->fingerprint_ = fingerprintOf(SSL_CTX_get0_certificate(c->ctx_));
    return c;
}

std::unique_ptr<Context> Context::client(const ClientTrust& trust, QString& error) {
    std::unique_ptr<Context> c(new Context);
    // Copied into the context so that each connection's Verdict can point at it for as long as the
    // context lives.
    c->trust_ = trust;
    c->ctx_ = newContext(TLS_client_method());
    if (!c->ctx_) {
        error = lastOpenSslError();
        return nullptr;
    }
    if (!trust.caFile.isEmpty() &&
        SSL_CTX_load_verify_locations(c->ctx_, QFile::encodeName(trust.caFile).constData(),
                                      nullptr) != 1) {
        error = QStringLiteral("não foi possível ler a autoridade certificadora %1: %2")
                    .arg(trust.caFile, lastOpenSslError());
        return nullptr;
    }
    // An unreadable CA file fails here, before any connection; SSL_VERIFY_PEER makes verifyServer
    // decide on every certificate in the chain.
    SSL_CTX_set_verify(c->ctx_, SSL_VERIFY_PEER, verifyServer);
    return c;
}

Session::~Session() {
    SSL_free(ssl_);
}

std::unique_ptr<Session> Session::connect(const Context& ctx, int fd, const QString& host,
                                          int timeoutMs, QString& error, QString& seenFingerprint) {
    std::unique_ptr<Session> s(new Session);
    s->ssl_ = SSL_new(ctx.get());
    if (!s->ssl_ || !makeNonBlocking(fd) || SSL_set_fd(s->ssl_, fd) != 1) {
        error = QStringLiteral("não foi possível iniciar o TLS: %1").arg(lastOpenSslError());
        return nullptr;
    }
    // The Verdict lives in this stack frame, so the ex-data pointer is cleared on both exits below
    // and the SSL object never keeps it once connect returns.
    Verdict verdict{&ctx.trust(), {}, {}};
    SSL_set_ex_data(s->ssl_, verdictIndex(), &verdict);
    const QByteArray name = host.toUtf8();
    const bool isAddress = !QHostAddress(host).isNull();
    // Server name indication carries host names only, so an address is not sent.
    if (!isAddress)
        // The macro's cast, spelled out.
        SSL_ctrl(s->ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(name.constData()));
    // Under a CA the certificate must also name the host it was reached by.
    if (ctx.trust().fingerprint.isEmpty() && !ctx.trust().caFile.isEmpty()) {
        // Under a CA, an address is matched against the certificate's IP entries and a name
        // against its DNS names. A pin already identifies the certificate, so it needs no such
        // check.
        if (isAddress)
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s->ssl_), name.constData());
        else
            SSL_set1_host(s->ssl_, name.constData());
    }
    // One deadline spans the whole handshake. Each want-read or want-write waits for that
    // direction and retries; the queue is cleared first so errors come from this attempt only.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        ERR_clear_error();
        const int r = SSL_connect(s->ssl_);
        if (r == 1)
            break;
        const int e = SSL_get_error(s->ssl_, r);
        if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) &&
            waitFor(fd, e == SSL_ERROR_WANT_WRITE, deadline))
            continue;
        seenFingerprint = verdict.seen;
        SSL_set_ex_data(s->ssl_, verdictIndex(), nullptr);
        // The callback's reason comes first, then a timeout. After that comes OpenSSL's error, and
        // last an empty queue, which is read as the server having closed the connection.
        if (!verdict.why.isEmpty())
            error = verdict.why;
        else if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
            error = QStringLiteral("sem resposta na negociação TLS");
        else if (const QString why = lastOpenSslError(); !why.isEmpty())
            error = QStringLiteral("o servidor não respondeu em TLS; confira se ele tem "
                                   "certificado configurado (%1)")
                        .arg(why);
        else
            error = QStringLiteral("o servidor encerrou a conexão na negociação TLS; confira se "
                                   "ele tem certificado configurado");
        return nullptr;
    }
    seenFingerprint = verdict.seen;
    SSL_set_ex_data(s->ssl_, verdictIndex(), nullptr);
    return s;
}

// The server context sets no verify mode, so no client certificate is asked for. Failures mirror
// connect's: timeout, the client closing, or OpenSSL's reason.
std::unique_ptr<Session> Session::accept(const Context& ctx, int fd, int timeoutMs,
                                         QString& error) {
    std::unique_ptr<Session> s(new Session);
    s->ssl_ = SSL_new(ctx.get());
    if (!s->ssl_ || !makeNonBlocking(fd) || SSL_set_fd(s->ssl_, fd) != 1) {
        error = QStringLiteral("não foi possível iniciar o TLS: %1").arg(lastOpenSslError());
        return nullptr;
    }
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        ERR_clear_error();
        const int r = SSL_accept(s->ssl_);
        if (r == 1)
            return s;
        const int e = SSL_get_error(s->ssl_, r);
        if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) &&
            waitFor(fd, e == SSL_ERROR_WANT_WRITE, deadline))
            continue;
        const QString why = lastOpenSslError();
        error = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE
                    ? QStringLiteral("negociação TLS sem resposta do cliente")
                : why.isEmpty() ? QStringLiteral("o cliente encerrou a negociação TLS")
                                : QStringLiteral("negociação TLS recusada: %1").arg(why);
        return nullptr;
    }
}

// Want-read and want-write both become -1 with EAGAIN, and wantWrite_ records which direction to
// poll, since a read may need to write and a write may need to read. The closing alert gives 0; a
// syscall error with errno 0 or EAGAIN also gives 0. Other errnos are kept, and any other SSL
// error becomes ECONNRESET.
long Session::result(int n) {
    if (n > 0) {
        wantWrite_ = false;
        return n;
    }
    switch (SSL_get_error(ssl_, n)) {
    case SSL_ERROR_WANT_READ:
        wantWrite_ = false;
        errno = EAGAIN;
        return -1;
    case SSL_ERROR_WANT_WRITE:
        wantWrite_ = true;
        errno = EAGAIN;
        return -1;
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    case SSL_ERROR_SYSCALL:
        ERR_clear_error();
        if (errno == 0 || errno == EAGAIN)
            return 0; // the peer went away without its closing alert
        return -1;
    default:
        ERR_clear_error();
        errno = ECONNRESET;
        return -1;
    }
}

// errno is zeroed so result() can tell a syscall failure without an OS cause. The size is clamped
// because SSL_read takes an int.
long Session::read(char* at, long room) {
    ERR_clear_error();
    errno = 0;
    return result(SSL_read(ssl_, at, static_cast<int>(std::min<long>(room, INT_MAX))));
}

long Session::write(const char* from, long size) {
    ERR_clear_error();
    errno = 0;
    return result(SSL_write(ssl_, from, static_cast<int>(std::min<long>(size, INT_MAX))));
}

bool Session::pending() const {
    return SSL_pending(ssl_) > 0;
}

// Errors from sending the alert are discarded, leaving the queue empty for the next call on this
// thread.
void Session::shutdown() {
    ERR_clear_error();
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

// The key, certificate, signature and PEM text are all built in memory before any file is touched.
// A failure before the writes leaves both files as they were.
bool generateSelfSigned(const QString& certFile, const QString& keyFile, const QStringList& names,
                        int days, QString& fingerprint, QString& error) {
    if (names.isEmpty()) {
        error = QStringLiteral("nenhum nome para o certificado");
        return false;
    }
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    // Frees both objects on every exit. On failure it takes OpenSSL's message unless a more
    // specific one was already set.
    auto done = [&](bool ok) {
        if (!ok && error.isEmpty())
            error = lastOpenSslError();
        X509_free(cert);
        EVP_PKEY_free(key);
        return ok;
    };
    if (!key || !cert)
        return done(false);
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 128-bit random serial positive as a signed ASN.1 integer.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // A negative validity is one that ended that many days ago (tests of an
    // expired certificate).
    const long day = 24L * 3600;
    // days=365 is valid from one day ago to 365 days ahead. days=-5 runs from 35 days ago to 5
    // days ago, and days=0 from 30 days ago to now.
    if (days > 0) {
        X509_gmtime_adj(X509_getm_notBefore(cert), -day);
        X509_gmtime_adj(X509_getm_notAfter(cert), days * day);
    } else {
        X509_gmtime_adj(X509_getm_notBefore(cert), (days - 30) * day);
        X509_gmtime_adj(X509_getm_notAfter(cert), days * day);
    }
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    const QByteArray cn = names.front().toUtf8();
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("gerarqprev"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    // The issuer name is the subject's, and the signature below uses the certificate's own key:
    // self-signed.
    X509_set_issuer_name(cert, subject);
    QStringList alt;
    for (const QString& n : names)
        alt << (QHostAddress(n).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + n;
    // Its own authority too, so that clients may name it as their CA file.
    const struct {
        int nid;
        QByteArray value;
    } extensions[] = {
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_key_usage, "critical,digitalSignature,keyCertSign"},
        {NID_ext_key_usage, "serverAuth"},
        {NID_subject_alt_name, alt.join(QLatin1Char(',')).toUtf8()},
    };
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    for (const auto& x : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, x.nid, x.value.constData());
        if (!ext || X509_add_ext(cert, ext, -1) != 1) {
            X509_EXTENSION_free(ext);
            return done(false);
        }
        X509_EXTENSION_free(ext);
    }
    if (X509_sign(cert, key, EVP_sha256()) == 0)
        return done(false);

    auto pem = [](auto write) {
        BIO* mem = BIO_new(BIO_s_mem());
        QByteArray out;
        if (mem && write(mem) == 1) {
            char* data = nullptr;
            const long n = BIO_get_mem_data(mem, &data);
            out = QByteArray(data, static_cast<qsizetype>(n));
        }
        BIO_free(mem);
        return out;
    };
    const QByteArray keyPem = pem([&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    const QByteArray certPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, cert); });
    if (keyPem.isEmpty() || certPem.isEmpty())
        return done(false);
    // The key is created for its owner alone before a byte of it is written.
    QFile k(keyFile);
    // Removing first lets NewOnly create the file, so its permissions come from this open. If the
    // path still exists, NewOnly fails and nothing is written.
    QFile::remove(keyFile);
    if (!k.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !k.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        k.write(keyPem) != keyPem.size() || !k.flush()) {
        error =
            QStringLiteral("não foi possível gravar a chave %1: %2").arg(keyFile, k.errorString());
        return done(false);
    }
    // Unlike the key, the certificate overwrites any existing file with default permissions.
    QFile c(certFile);
    if (!c.open(QIODevice::WriteOnly | QIODevice::Truncate) || c.write(certPem) != certPem.size() ||
        !c.flush()) {
        error = QStringLiteral("não foi possível gravar o certificado %1: %2")
                    .arg(certFile, c.errorString());
        return done(false);
    }
    fingerprint = fingerprintOf(cert);
    return done(true);
}

} // namespace suite::tls
