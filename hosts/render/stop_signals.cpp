/*
 * The handler only stores the signal's number in a sig_atomic_t; the rest of the program acts on
 * it by polling StopSignal().
 */
#include "hosts/render/stop_signals.h"

#include <signal.h>

namespace {

volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) { stopSignal = signal; }

}  // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return stopSignal; }
