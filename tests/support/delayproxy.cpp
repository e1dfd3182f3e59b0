/*
 * Relays loopback TCP connections to a target port while holding each received block for a fixed
 * one-way delay. The constructor binds a listener on a free port and starts acceptLoop on its own
 * thread. Each accepted client gets a relay thread that connects to the target and moves bytes
 * both ways through two Lanes of timestamped Chunks. Every loop waits at most 50 ms so the threads
 * notice stop_, which the destructor sets before joining the acceptor and then the relays.
 */
#include "delayproxy.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::string bytes;
    // Bytes of this chunk already written. send may take only part of it, and the rest goes first
    // on the next pass.
    size_t sent = 0;
};

// Besides making I/O non-blocking, this disables Nagle's algorithm so that TCP does not hold back
// small delayed writes any further.
void nonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in loopback(quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// One direction: what came in waits its delay, then goes out in order.
struct Lane {
    int from, to;
    std::deque<Chunk> queue;
    bool closed = false; // the reading side has ended
};

} // namespace

DelayProxy::DelayProxy(quint16 targetPort, std::chrono::microseconds oneWay)
    : target_(targetPort), delay_(oneWay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 lets the system pick a free port, and getsockname then reads which one into port_.
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("the delaying relay cannot listen");
    port_ = ntohs(a.sin_port);
    // Started last, once listener_ and port_ are set, since the thread uses them.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

DelayProxy::~DelayProxy() {
    stop_ = true;
    // The acceptor is joined before the relays because only it appends to relays_; after the join,
    // the vector no longer changes.
    acceptor_.join();
    for (std::thread& t : relays_)
        t.join();
    ::close(listener_);
}

void DelayProxy::acceptLoop() {
    pollfd p{listener_, POLLIN, 0};
    while (!stop_.load()) {
        // The 50 ms timeout keeps the loop checking stop_ while no client arrives.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++connections_;
        relays_.emplace_back([this, client] { relay(client); });
    }
}

void DelayProxy::relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(target_);
    // The connect to the target is made while the socket is still blocking; if it fails, the
    // client is dropped.
    if (::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    nonBlocking(client);
    nonBlocking(server);
    // Lane 0 carries client to server, and lane 1 carries server to client.
    Lane lanes[2] = {{client, server, {}, false}, {server, client, {}, false}};
    char buf[64 * 1024];
    while (!stop_.load()) {
        // Done once both sides ended and nothing is left to deliver.
        if (lanes[0].closed && lanes[1].closed && lanes[0].queue.empty() && lanes[1].queue.empty())
            break;
        const Clock::time_point now = Clock::now();
        // Upper bound on the wait, so that stop_ is rechecked. It is lowered to the time left
        // until the earliest chunk that is not yet due.
        Clock::duration wait = std::chrono::milliseconds(50);
        pollfd p[2] = {{client, 0, 0}, {server, 0, 0}};
        for (Lane& l : lanes) {
            pollfd& in = l.from == client ? p[0] : p[1];
            pollfd& out = l.to == client ? p[0] : p[1];
            if (!l.closed)
                in.events |= POLLIN;
            if (!l.queue.empty()) {
                // A due chunk asks for writability, while a chunk not yet due only shortens the
                // wait. For example, 300 µs left gives ts {0, 300000}.
                if (l.queue.front().due <= now)
                    out.events |= POLLOUT;
                else
                    wait = std::min(wait, l.queue.front().due - now);
            }
        }
        // Nanoseconds: a delay under a millisecond is kept without spinning.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (::ppoll(p, 2, &ts, nullptr) < 0 && errno != EINTR)
            break;
        bool broken = false;
        for (Lane& l : lanes) {
            if (!l.closed) {
                // recv is tried on every open lane, whether or not ppoll reported data; on a
                // non-blocking socket, EAGAIN only means nothing came.
                const ssize_t n = ::recv(l.from, buf, sizeof buf, 0);
                // Each block read is stamped due at its arrival plus delay_, so blocks leave in
                // arrival order, each held for the full delay.
                if (n > 0)
                    l.queue.push_back({Clock::now() + delay_, std::string(buf, size_t(n)), 0});
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    l.closed = true;
            }
            while (!l.queue.empty() && l.queue.front().due <= Clock::now()) {
                Chunk& c = l.queue.front();
                const ssize_t n =
                    ::send(l.to, c.bytes.data() + c.sent, c.bytes.size() - c.sent, MSG_NOSIGNAL);
                // EAGAIN or EINTR leave the chunk for a later pass. Any other send error ends the
                // relay after this pass over both lanes.
                if (n < 0) {
                    broken = errno != EAGAIN && errno != EINTR;
                    break;
                }
                c.sent += size_t(n);
                if (c.sent < c.bytes.size())
                    break;
                l.queue.pop_front();
            }
            // A side that ended is ended on the other side once its bytes
            // are through.
            if (l.closed && l.queue.empty())
                ::shutdown(l.to, SHUT_WR);
        }
        if (broken)
            break;
    }
    ::close(client);
    ::close(server);
}
