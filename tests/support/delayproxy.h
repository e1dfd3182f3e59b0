#pragma once
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// A TCP relay on the loopback that holds every byte for a set time in each
// direction without limiting the bandwidth: a local network's round trip,
// simulated, for tests and benches of what crosses it. One thread per
// connection; stopped and joined by the destructor.
class DelayProxy {
public:
    DelayProxy(quint16 targetPort, std::chrono::microseconds oneWay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    quint16 port() const { return port_; }
    // Connections relayed so far.
    int connections() const { return connections_.load(); }

private:
    void acceptLoop();
    void relay(int client);

    quint16 target_;
    std::chrono::microseconds delay_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::vector<std::thread> relays_;
};
