#pragma once
// Where the clocks of both board programs read the time: milliseconds from a
// monotonic source. The programs use the machine's steady clock; tests and
// replays use a source that moves only when told to, so no test waits.
#include <chrono>
#include <cstdint>

namespace timing {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual std::int64_t nowMs() const = 0;
};

// The steady clock of the machine.
class SteadyTimeSource final : public TimeSource {
public:
    std::int64_t nowMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

// A source that moves only when told to.
class ManualTimeSource final : public TimeSource {
public:
    std::int64_t nowMs() const override { return now_; }
    void advance(std::int64_t ms) { now_ += ms; }

private:
    std::int64_t now_ = 0;
};

}  // namespace timing
