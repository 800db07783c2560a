/*
 * Converts time-source milliseconds into whole one-second steps for the seat to move. Each step
 * runs down that seat's main time and periods, collecting sounds and a local time-out into a
 * ClockTick. Nothing is counted until enable(); refill and apply set seat values between moves.
 */
#include "shogi/engine/clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace shogi {

void ShogiClock::enable() {
    // Enabling a clock that is already running keeps its reference, so seconds already due are not
    // lost.
    if (!enabled_) reference_ = time_->nowMs();
    enabled_ = true;
}

ClockTick ShogiClock::tick() {
    ClockTick report;
    if (!enabled_) return report;
    const std::int64_t now = time_->nowMs();
    if (now < reference_) {  // a source that went back: start the rhythm again
        reference_ = now;
        return report;
    }
    // Only whole seconds are taken; the rest stays due. For example, reference 10000 and now 12500
    // give two steps, the reference becomes 12000, and 500 ms carry over.
    const std::int64_t due = (now - reference_) / kStepMs;
    if (due <= 0) return report;
    reference_ += due * kStepMs;
    // The reference has already moved past every due second, so seconds beyond kMaxSteps are
    // dropped, not taken later.
    const std::int64_t steps = std::min(due, kMaxSteps);
    for (std::int64_t i = 0; i < steps; ++i) {
        ++report.seconds;
        // After a local time-out the clock is disabled, and the remaining due seconds are
        // discarded.
        if (!step(report)) break;
    }
    return report;
}

bool ShogiClock::step(ClockTick& report) {
    ++moveSeconds_;
    SeatClock& c = seats_[running_];
    // Sounds use the value before this second is taken off, so r = 1 plays call and the step then
    // leaves 0.
    const int r = c.remaining;
    if (r == 1)
        report.sounds.push_back(kSoundCall);
    else if ((r >= 2 && r <= 6) || r == 11)
        report.sounds.push_back(kSoundWarning);
    if (r < 1) {
        if (c.periodsLeft <= 0) {
            // Time is up. Only the local seat's own board declares it; the
            // other seat's clock just stands until its board reports.
            if (running_ == local_) {
                report.localTimeOut = true;
                enabled_ = false;
                return false;
            }
            // A remote seat that is out of time changes nothing and reports no label change, but
            // moveSeconds_ still counts.
            return true;
        }
        // For example, r = 0 with period 60 and 5 periods left gives 59 remaining and 4 periods.
        c.remaining = c.period;
        --c.periodsLeft;
    }
    c.remaining -= 1;
    report.labelsChanged = true;
    return true;
}

void ShogiClock::refill() {
    for (SeatClock& c : seats_)
        if (c.periodsLeft < c.periodsAtStart) c.remaining = c.period;
}

void ShogiClock::apply(int remainingB, int remainingW, int periodsB, int periodsW) {
    seats_[0].remaining = remainingB;
    seats_[1].remaining = remainingW;
    seats_[0].periodsLeft = periodsB;
    seats_[1].periodsLeft = periodsW;
}

std::string clockText(int seconds) {
    if (seconds < 0) seconds = 0;
    char buf[32];
    // %.2d pads to two digits without truncating, so 3725 gives 01:02:05.
    std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return buf;
}

std::string remainingText(const SeatClock& c) { return "残り時間 " + clockText(c.remaining); }

std::string periodsText(const SeatClock& c) { return "考慮回数 " + std::to_string(c.periodsLeft) + "回"; }

std::string remainingSummary(const SeatClock& c) {
    return "残り時間 " + clockText(c.remaining) + " 考慮回数" + std::to_string(c.periodsLeft) + "回";
}

std::string elapsedText(int seconds) { return "経過時間 " + clockText(seconds); }

}  // namespace shogi
