/*
 * Builds the process-wide Config once and keeps it: built-in defaults, then the INI file's
 * entries, then environment variables, then range corrections. config() loads it on first use and
 * returns the cached copy thereafter; setConfig() replaces that copy for every later reader,
 * without reloading.
 */
#include "config.h"
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <optional>
#include <thread>

namespace suite {
namespace {
std::optional<Config>& stored() {
    // Empty until the first config() or setConfig().
    static std::optional<Config> c;
    return c;
}

QString env(const char* name) {
    return qEnvironmentVariable(name);
}
} // namespace

QString Config::defaultDatabase() {
    // XDG_DATA_HOME when set, else ~/.local/share.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/gerarqprev/gerarqprev.db");
}

QString Config::settingsFile() {
    // GERARQPREV_CONFIG names the file outright; otherwise it sits under XDG_CONFIG_HOME or
    // ~/.config.
    QString file = env("GERARQPREV_CONFIG");
    if (file.isEmpty()) {
        QString base = env("XDG_CONFIG_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.config");
        file = base + QStringLiteral("/gerarqprev/gerarqprev.ini");
    }
    return file;
}

Config Config::load() {
    Config c;
    c.database = defaultDatabase();
    const QString file = settingsFile();
    // Without the file every default stays.
    if (QFile::exists(file)) {
        QSettings s(file, QSettings::IniFormat);
        // An entry left empty means the default, as an empty variable does.
        const auto text = [&s](const char* key, const QString& fallback) {
            const QString v = s.value(QString::fromLatin1(key)).toString().trimmed();
            return v.isEmpty() ? fallback : v;
        };
        const auto number = [&](const char* key, int fallback) {
            bool ok = false;
            // An entry that does not read as an integer keeps the fallback.
            const int v = text(key, QString()).toInt(&ok);
            return ok ? v : fallback;
        };
        c.host = text("servidor/host", c.host);
        // True whenever the entry has text, even a host equal to the default.
        c.hostSet = !text("servidor/host", QString()).isEmpty();
        c.port = number("servidor/porta", c.port);
        // An out-of-range port from the file resets to the built-in default, not to some other
        // value.
        if (c.port < 1 || c.port > 65535)
            c.port = Config{}.port;
        c.token = text("servidor/token", c.token);
        c.base = text("servidor/base", c.base);
        c.unixSocket = text("servidor/socket", c.unixSocket);
        c.timeoutMs = number("servidor/timeout_ms", c.timeoutMs);
        c.database = text("banco/url", c.database);
        c.bases = text("banco/bases", c.bases);
        c.logLevel = text("log/nivel", c.logLevel);
        c.spinUs = number("servidor/espera_ativa_us", c.spinUs);
        c.tls = text("servidor/tls", c.tls).toLower();
        c.tlsCertificate = text("servidor/tls_certificado", c.tlsCertificate);
        c.tlsKey = text("servidor/tls_chave", c.tlsKey);
        c.tlsCa = text("servidor/tls_ca", c.tlsCa);
        c.tlsFingerprint = text("servidor/tls_impressao", c.tlsFingerprint);
        c.window = number("servidor/janela", c.window);
        c.importSpool = text("servidor/importacao_pasta", c.importSpool);
    }
    // Environment variables come after the file and override it.
    if (!env("GERARQPREV_HOST").isEmpty()) {
        c.host = env("GERARQPREV_HOST");
        c.hostSet = true;
    }
    if (!env("GERARQPREV_PORT").isEmpty()) {
        bool ok = false;
        const int p = env("GERARQPREV_PORT").toInt(&ok);
        // An unusable GERARQPREV_PORT is ignored, keeping the port from the file.
        if (ok && p > 0 && p < 65536)
            c.port = p;
    }
    if (!env("GERARQPREV_DATABASE").isEmpty())
        c.database = env("GERARQPREV_DATABASE");
    if (!env("GERARQPREV_BASE").isEmpty())
        c.base = env("GERARQPREV_BASE");
    if (!env("GERARQPREV_BASES").isEmpty())
        c.bases = env("GERARQPREV_BASES");
    // Tested for being set, not non-empty, so an empty GERARQPREV_TOKEN clears a token from the
    // file.
    if (qEnvironmentVariableIsSet("GERARQPREV_TOKEN"))
        c.token = env("GERARQPREV_TOKEN");
    if (!env("GERARQPREV_SOCKET").isEmpty())
        c.unixSocket = env("GERARQPREV_SOCKET");
    if (!env("GERARQPREV_LOG").isEmpty())
        c.logLevel = env("GERARQPREV_LOG");
    // toInt() gives 0 for text like "abc", which the next check turns into 30000.
    if (!env("GERARQPREV_TIMEOUT_MS").isEmpty())
        c.timeoutMs = env("GERARQPREV_TIMEOUT_MS").toInt();
    if (c.timeoutMs <= 0)
        c.timeoutMs = 30000;
    if (!env("GERARQPREV_SPIN_US").isEmpty()) {
        bool ok = false;
        const int us = env("GERARQPREV_SPIN_US").toInt(&ok);
        if (ok)
            c.spinUs = us;
    }
    if (!env("GERARQPREV_TLS_IMPRESSAO").isEmpty())
        c.tlsFingerprint = env("GERARQPREV_TLS_IMPRESSAO");
    if (!env("GERARQPREV_JANELA").isEmpty())
        c.window = env("GERARQPREV_JANELA").toInt();
    // GERARQPREV_JANELA "x" reads as 0 and becomes 1; 5000 becomes 1024.
    c.window = std::clamp(c.window, 1, 1024);
    // More than a millisecond of spinning is never cheaper than sleeping.
    c.spinUs = c.spinUs < 0 ? defaultSpinMicroseconds() : std::min(c.spinUs, 1000);
    return c;
}

int defaultSpinMicroseconds() {
    // 200 µs with more than one hardware thread; 0 on one, or when hardware_concurrency() reports
    // 0 for unknown.
    return std::thread::hardware_concurrency() > 1 ? 200 : 0;
}

const Config& config() {
    if (!stored())
        stored() = Config::load();
    return *stored();
}

void setConfig(const Config& c) {
    // Later config() calls return this copy; the file is not read again.
    stored() = c;
}

QString WebURL() {
    return config().host;
}
int WebPort() {
    return config().port;
}

} // namespace suite
