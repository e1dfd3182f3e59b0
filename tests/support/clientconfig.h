#pragma once
#include "suite/core/config.h"

// The client's settings pointed at a server on the loopback port for as long
// as it lives (no socket, no token), then put back. edit changes more.
class ClientConfigFor {
public:
    template <typename Edit = void (*)(suite::Config&)>
    explicit ClientConfigFor(
        int port, Edit edit = [](suite::Config&) {}) {
        suite::Config c = saved_;
        c.unixSocket.clear();
        c.host = QStringLiteral("127.0.0.1");
        c.port = port;
        c.token.clear();
        c.timeoutMs = 30000;
        edit(c);
        suite::setConfig(c);
    }
    ~ClientConfigFor() { suite::setConfig(saved_); }
    ClientConfigFor(const ClientConfigFor&) = delete;
    ClientConfigFor& operator=(const ClientConfigFor&) = delete;

private:
    suite::Config saved_ = suite::config();
};
