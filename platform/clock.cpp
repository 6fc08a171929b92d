// The clock of the machine: display frames at 70 a second with a short
// retrace pulse at the start of each, and the waits that let model time run.
// Every wait goes through the host, which sleeps (or jumps a virtual clock)
// and hands back the input that arrived meanwhile.
#include "platform/model.h"
#include "platform/pc.h"

void CheckTimeLimit(Machine& m) {
    if (m.clock.limitNs != 0 && m.clock.nowNs > m.clock.limitNs) EndRun(m, {124, true, false});
}

void CatchUpWithHost(Machine& m) {
    std::uint64_t hostNow = m.host->Now();
    if (hostNow > m.clock.nowNs) m.clock.nowNs = hostNow;
}

namespace {

void PresentIfNewFrame(Machine& m) {
    std::uint64_t frame = FrameAt(m.clock.nowNs);
    if (m.clock.lastPresentedFrame == NoFrame || frame > m.clock.lastPresentedFrame) {
        m.clock.lastPresentedFrame = frame;
        m.host->PresentFrame(m);
    }
}

}  // namespace

void AdvanceTo(Machine& m, std::uint64_t deadline, bool wakeOnInput) {
    std::uint64_t eventsBefore = m.keyboard.events;
    while (m.clock.nowNs < deadline) {
        DeliverRepeats(m);
        std::uint64_t until = deadline;
        if (m.keyboard.heldScan != 0 && m.keyboard.nextRepeatNs < until) until = m.keyboard.nextRepeatNs;
        InputQueue input;
        std::uint64_t reached = m.host->WaitUntil(m.clock.nowNs, until, wakeOnInput, input);
        // Without input the wait has reached its deadline, whatever the host
        // says; with input, time stands where the input came.
        if (input.count == 0 && reached < until) reached = until;
        if (reached > m.clock.nowNs) m.clock.nowNs = reached;
        for (int i = 0; i < input.count; ++i) ApplyInput(m, input.events[i]);
        DeliverRepeats(m);
        PresentIfNewFrame(m);
        ServiceClose(m);
        CheckTimeLimit(m);
        if (wakeOnInput && (m.keyboard.events != eventsBefore || m.closeRequested)) break;
    }
    PresentIfNewFrame(m);
}

std::uint64_t NextFrameStart(const Machine& m) { return FrameStartNs(FrameAt(m.clock.nowNs) + 1); }

bool InRetrace(const Machine& m) {
    return m.clock.nowNs - FrameStartNs(FrameAt(m.clock.nowNs)) < RetracePulseNs;
}

void IdleIfPollingAgain(Machine& m, bool somethingNew) {
    KeyboardState& k = m.keyboard;
    std::uint64_t frame = FrameAt(m.clock.nowNs);
    if (!somethingNew) {
        if (k.frameOfLastIdlePoll == frame) {
            AdvanceTo(m, NextFrameStart(m), true);
            frame = FrameAt(m.clock.nowNs);
        }
        k.frameOfLastIdlePoll = frame;
    }
}

void Delay(std::uint16_t milliseconds) {
    Machine& m = CurrentMachine();
    CatchUpWithHost(m);
    AdvanceTo(m, m.clock.nowNs + 1000000ull * milliseconds, false);
}
