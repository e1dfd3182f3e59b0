#pragma once
#include <QString>

namespace suite {

// Settings shared by the screen, the command line and the application server.
// Read once from, in increasing precedence: built-in defaults, the file
// $GERARQPREV_CONFIG or ~/.config/gerarqprev/gerarqprev.ini, then the
// environment (GERARQPREV_HOST, GERARQPREV_PORT, GERARQPREV_DATABASE,
// GERARQPREV_TOKEN, GERARQPREV_SOCKET, GERARQPREV_LOG, GERARQPREV_TIMEOUT_MS,
// GERARQPREV_SPIN_US). See docs/configuration.md.
struct Config {
    QString host = QStringLiteral("127.0.0.1");
    bool hostSet = false; // host came from the file or the environment
    int port = 21150;
    QString database; // SQLite path or postgresql:// URL; default below
    // The bases beside it (db::Bases): a folder of SQLite files or a
    // postgresql:// URL whose schemas they are; empty: none.
    QString bases;
    QString token;      // empty: no authentication
    QString base;       // the base a client works in (db::Bases); empty: the default
    QString unixSocket; // optional server socket path
    QString logLevel = QStringLiteral("info");
    int timeoutMs = 30000; // a remote call that gets no reply in time fails
    // A read polls this long before it blocks (see FrameChannel::setSpin);
    // 0 turns it off.
    int spinUs = -1; // -1: the machine's default
    // TLS on the TCP channel (docs/configuration.md): "auto" encrypts what
    // leaves the machine, "ligado" all TCP, "desligado" nothing (unsafe
    // beyond the loopback).
    QString tls = QStringLiteral("auto");
    QString tlsCertificate; // the server's, PEM
    QString tlsKey;         // the server's, PEM
    QString tlsCa;          // a client's trust: the authority's certificate
    QString tlsFingerprint; // a client's trust: the server's SHA-256, pinned
    // A client sends up to this many of a run's requests before it reads
    // their replies; 1 waits for each reply.
    int window = 256;
    // Where a server keeps the books a remote import receives until it has
    // read them; empty: the system's temporary folder.
    QString importSpool;

    static QString defaultDatabase(); // ~/.local/share/gerarqprev/gerarqprev.db
    // $GERARQPREV_CONFIG or ~/.config/gerarqprev/gerarqprev.ini.
    static QString settingsFile();
    static Config load(); // defaults, file, environment
};

// The process-wide settings, loaded on first use.
const Config& config();

// How long a read spins by default before it blocks: 0 on a single core,
// where spinning only delays the peer it waits for.
int defaultSpinMicroseconds();
// Replaces them (tests, command-line flags).
void setConfig(const Config& c);

// The application server's host and port.
QString WebURL();
int WebPort();

} // namespace suite
