#pragma once
#include <QString>
#include <QStringList>
#include <memory>

// OpenSSL's types, kept out of every includer.
struct ssl_ctx_st;
struct ssl_st;

namespace suite::tls {

// The first byte of a TLS handshake record. A plain greeting starts with
// its frame's length, whose first byte is 0 within the frame bounds, so a
// server tells the two apart from the first byte alone.
inline constexpr unsigned char kHandshakeByte = 0x16;

// "AB:CD:..." (SHA-256 of the certificate's DER form, upper-case pairs).
// Pinned fingerprints compare in this form; blanks, colons and case in
// what an administrator typed are ignored.
QString normalizeFingerprint(const QString& typed);

// What a client trusts. With neither a CA file nor a pinned fingerprint it
// trusts nothing, and its refusal names the server's fingerprint.
struct ClientTrust {
    QString caFile;
    QString fingerprint;
};

// One TLS context of a process side. Not copyable; shared by connections.
class Context {
public:
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The server's, from its certificate and key files (PEM); nullptr with
    // the reason in error.
    static std::unique_ptr<Context> server(const QString& certFile, const QString& keyFile,
                                           QString& error);
    // A client's; nullptr with the reason in error (an unreadable CA file).
    static std::unique_ptr<Context> client(const ClientTrust& trust, QString& error);

    ssl_ctx_st* get() const { return ctx_; }
    // The server's own certificate's fingerprint (empty for a client).
    QString fingerprint() const { return fingerprint_; }
    const ClientTrust& trust() const { return trust_; }

private:
    Context() = default;
    ssl_ctx_st* ctx_ = nullptr;
    QString fingerprint_;
    ClientTrust trust_;
};

// One connection's TLS state over a connected socket. Handshakes wait in
// poll() up to their deadline; the socket is made non-blocking.
class Session {
public:
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The client's handshake with the server at host (a name or an address,
    // checked against the certificate when trust is by CA). nullptr with
    // the user's sentence in error; seenFingerprint gets the server's
    // certificate's fingerprint whenever it was seen.
    static std::unique_ptr<Session> connect(const Context& ctx, int fd, const QString& host,
                                            int timeoutMs, QString& error,
                                            QString& seenFingerprint);
    // The server's handshake with a client.
    static std::unique_ptr<Session> accept(const Context& ctx, int fd, int timeoutMs,
                                           QString& error);

    // As recv()/send() on a non-blocking socket: > 0 bytes moved; 0 the peer
    // closed; -1 with errno EAGAIN when the socket must be waited on (for
    // reading when wantsWrite() is false, else for writing), or another
    // errno when the connection failed.
    long read(char* at, long room);
    long write(const char* from, long size);
    bool wantsWrite() const { return wantWrite_; }
    // Decrypted bytes already held, which no poll() on the socket shows.
    bool pending() const;
    // Sends the closing alert, without waiting for the peer's.
    void shutdown();

private:
    Session() = default;
    long result(int n);
    ssl_st* ssl_ = nullptr;
    bool wantWrite_ = false;
};

// A self-signed certificate and its key for the office's server, valid for
// days, naming the given host names and addresses (the first is the
// subject's name). The key file is written for the owner only. False with
// the reason in error; fingerprint gets the new certificate's.
bool generateSelfSigned(const QString& certFile, const QString& keyFile, const QStringList& names,
                        int days, QString& fingerprint, QString& error);

} // namespace suite::tls
