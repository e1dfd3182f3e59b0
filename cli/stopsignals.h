#pragma once
#include <csignal>

namespace cli {

// Ctrl+C or a SIGTERM while a command works: noted by the handler, acted on
// by the work at its next step, which then cleans up as after a failure.
// The handlers before are put back when the object goes.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether a stop signal came since the object was made.
    static bool requested();

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

} // namespace cli
