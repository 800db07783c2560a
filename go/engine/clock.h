#pragma once
// The Go clocks of an online game: a main time per player, then byo-yomi, a
// fixed period per move that a player may overrun a number of times (考慮回数).
// Both boards and every watcher run both clocks; the board whose own clock runs
// out ends the game, and every move carries the mover's values so that the
// other boards resynchronise.
//
// The clock advances in steps of half a second, as the 500 ms timer of the board
// window calls tick(). Time is read from a TimeSource: a late or merged timer
// event takes every step that is due, so the clock never runs slow when the
// window is busy, and tests step a ManualTimeSource instead of waiting.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/time/timesource.h"

#include "go/engine/point.h"

namespace go {

// The clocks read the time through the shared time source.
using timing::ManualTimeSource;
using timing::SteadyTimeSource;
using timing::TimeSource;

// One player's clock.
struct ClockSide {
    std::int64_t remainingMs = 0;  // main time, then what is left of the period
    std::int64_t periodMs = 0;     // byo-yomi period (BO / WO); 0 when absent
    int countLeft = 5;             // periods left (OB / OW); may go below 0 for the opponent
    int initialCount = 5;          // OB / OW of the header
    bool operator==(const ClockSide&) const = default;
};

// Sound codes of the board programs that the clock asks for.
inline constexpr int kSoundByoyomi = 2;  // byou.wav: 10 s and 5..1 s left
inline constexpr int kSoundCall = 3;     // call.wav: just before zero

// What the steps of one tick did.
struct TickReport {
    int steps = 0;            // half-second steps taken (0: nothing was due)
    std::vector<int> sounds;  // sound codes, in order
    bool localTimeOut = false;  // the local side's last period ran out: lose on time
};

class GoClock {
public:
    static constexpr std::int64_t kStepMs = 500;
    // A tick never takes more steps than this (an hour): a suspended machine
    // that wakes up does not spin through days of steps.
    static constexpr std::int64_t kMaxSteps = 7200;

    explicit GoClock(const TimeSource& time) : time_(&time) {}

    const ClockSide& side(Colour c) const { return c == Colour::White ? white_ : black_; }
    void setSide(Colour c, const ClockSide& side) { (c == Colour::White ? white_ : black_) = side; }

    // The clock that runs: None, Black or White. Changing it keeps the step rhythm.
    Colour running() const { return running_; }
    void setRunning(Colour c) { running_ = c; }

    // The colour whose overrun ends the game on this board (None while watching:
    // a watcher's counts simply go below zero).
    Colour local() const { return local_; }
    void setLocal(Colour c) { local_ = c; }

    // The window's timer: steps are taken only while enabled. Enabling a stopped
    // clock starts the rhythm afresh, so a pause is never charged.
    bool enabled() const { return enabled_; }
    void enable();
    void disable() { enabled_ = false; }

    // Takes every half-second step due since the last one. Each step takes half
    // a second off the running clock; once a second it asks for the warning
    // sounds (10 s and 5..1 s: byou, just before zero: call); when the time is
    // used up the period starts again and one count is used; when the local
    // side's count goes below zero the clock stops and reports the time-out.
    TickReport tick();

    // After every move sent or received: a player in byo-yomi (count below its
    // start value) starts the turn with a full period.
    void resetPeriods();

    // A received move's values; each one absent keeps the clock's value.
    void applyReceived(std::optional<std::int64_t> blackMs, std::optional<std::int64_t> whiteMs,
                       std::optional<int> blackCount, std::optional<int> whiteCount);

    // Whole seconds left (milliseconds dropped), as moves send them.
    int wholeSeconds(Colour c) const;

private:
    void step(TickReport& report);

    const TimeSource* time_;
    ClockSide black_, white_;
    Colour running_ = Colour::None;
    Colour local_ = Colour::None;
    bool enabled_ = false;
    std::int64_t reference_ = 0;  // time of the last step taken
};

// "hh:nn:ss" of a time (whole seconds; a negative time shows as zero).
std::string clockText(std::int64_t ms);

// A time of a header or move: whole seconds, optionally "." and milliseconds
// ("1190", "1190.250"). Nothing for anything else (signs, blanks inside, more
// than three digits of milliseconds, or beyond a hundred years).
std::optional<std::int64_t> parseClockTime(std::string_view text);

// A count (OB / OW): an optionally signed whole number, or nothing.
std::optional<int> parseCount(std::string_view text);

// The clocks as a property text describes them. With `latest`, the remaining
// times and counts are the last ones written (a record with moves), otherwise
// the first (a header); periods and start counts are always the header's.
// Black's and White's sides; count 5 and time 0 where nothing is given.
struct ClockStart {
    ClockSide black, white;
};
ClockStart clockStartOf(std::string_view propertyText, bool latest);

}  // namespace go
