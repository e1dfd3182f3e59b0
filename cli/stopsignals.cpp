#include "cli/stopsignals.h"

namespace cli {
namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStopSignal(int sig) {
    stopSignal = sig;
}

} // namespace

StopSignals::StopSignals() {
    stopSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = noteStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool StopSignals::requested() {
    return stopSignal != 0;
}

} // namespace cli
