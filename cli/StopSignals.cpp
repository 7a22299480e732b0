#include "cli/StopSignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t Signalled = 0;

void OnStopSignal(int) { Signalled = 1; }

}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Writes to stdout and stderr go on after the signal; the stop is seen at the next byte.
    // A second signal stops the same way: the chip must never be left held in reset.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopSignalled() { return Signalled != 0; }
