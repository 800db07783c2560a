#pragma once
// The Shogi clocks of an online game. Each seat (B, the first seat, and W) has
// a main time and a number of extra periods (考慮時間 with 考慮回数): when the
// remaining time runs out, the seat gets a new period of fixed length and one
// period less, until none is left; a move made while periods are being used
// starts the next turn with a full period again.
//
// The clock counts in whole seconds, as the board window's one-second timer
// calls tick(). Time is read from a TimeSource: a late or merged timer event
// takes every second that is due, so the clock never runs slow when the window
// is busy, and tests step a ManualTimeSource instead of waiting.
//
// Every board runs the clock of the seat to move; only the local player's own
// time-out ends the game (the other board reports its own), so the opponent's
// clock that has run out simply stands at zero.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/time/timesource.h"

namespace shogi {

// The clocks read the time through the shared time source.
using timing::ManualTimeSource;
using timing::SteadyTimeSource;
using timing::TimeSource;

// One seat's clock, in seconds and counts.
struct SeatClock {
    int remaining = 0;       // seconds left in the main time or the current period (BL / WL)
    int period = 0;          // length of one extra period (BO / WO)
    int periodsLeft = 5;     // extra periods still available (OB / OW)
    int periodsAtStart = 5;  // the header's OB / OW
    friend bool operator==(const SeatClock&, const SeatClock&) = default;
};

// Sound codes of the board program that the clock asks for.
inline constexpr int kSoundWarning = 2;  // byou.wav: 11 and 6..2 seconds left
inline constexpr int kSoundCall = 3;     // call.wav: 1 second left

// What the seconds of one tick did.
struct ClockTick {
    int seconds = 0;           // one-second steps taken (0: nothing was due)
    std::vector<int> sounds;   // sound codes, in order
    bool labelsChanged = false;  // some remaining time or count changed
    bool localTimeOut = false;   // the local seat's time is up: it loses on time
};

class ShogiClock {
public:
    static constexpr std::int64_t kStepMs = 1000;
    // A tick never takes more steps than this (an hour): a suspended machine
    // that wakes up does not spin through days of seconds.
    static constexpr std::int64_t kMaxSteps = 3600;

    explicit ShogiClock(const TimeSource& time) : time_(&time) {}

    // Seat 0 is B (the first seat), 1 is W.
    const SeatClock& seat(int s) const { return seats_[s & 1]; }
    SeatClock& seat(int s) { return seats_[s & 1]; }

    // The seat whose clock runs (0 B, 1 W).
    int runningSeat() const { return running_; }
    void setRunningSeat(int s) { running_ = s & 1; }
    void toggleRunningSeat() { running_ ^= 1; }

    // The seat whose time-out this board declares; -1 for none (watching).
    int localSeat() const { return local_; }
    void setLocalSeat(int s) { local_ = s; }

    // Seconds counted since the last move (the time of the move being thought).
    int moveSeconds() const { return moveSeconds_; }
    void resetMoveSeconds() { moveSeconds_ = 0; }

    // The window's timer: seconds are counted only while enabled. Enabling a
    // stopped clock starts the rhythm afresh, so a pause is never charged.
    bool enabled() const { return enabled_; }
    void enable();
    void disable() { enabled_ = false; }

    // Takes every one-second step due since the last one. Each step counts one
    // second of the move and, for the running seat with r seconds left: plays
    // call at r = 1 and the warning at r = 2..6 and 11; when r is used up
    // starts the next period, or, with none left, stands (the local seat's
    // time-out stops the clock and is reported); else takes one second off.
    ClockTick tick();

    // After a local move: a seat that is using its periods (fewer left than at
    // the start) starts with a full period again. Both seats are refilled.
    void refill();

    // The values a received move carries (BL, WL, OB, OW).
    void apply(int remainingB, int remainingW, int periodsB, int periodsW);

private:
    bool step(ClockTick& report);

    const TimeSource* time_;
    SeatClock seats_[2];
    int running_ = 0;
    int local_ = -1;
    int moveSeconds_ = 0;
    bool enabled_ = false;
    std::int64_t reference_ = 0;  // time of the last step taken
};

// "hh:mm:ss" of a number of seconds, each part two digits (a negative time
// shows as zero; hours beyond 99 keep their digits).
std::string clockText(int seconds);

// Texts of a player panel's time labels.
std::string remainingText(const SeatClock& c);  // "残り時間 hh:mm:ss"
std::string periodsText(const SeatClock& c);    // "考慮回数 n回"
std::string remainingSummary(const SeatClock& c);  // "残り時間 hh:mm:ss 考慮回数n回"
std::string elapsedText(int seconds);           // "経過時間 hh:mm:ss"

}  // namespace shogi
