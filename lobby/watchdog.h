#pragma once
// The room connection's watchdog: more than 40 whole seconds without received
// data means the connection is lost, even while the socket still looks open.
// The time source is replaceable so that tests never wait.
#include <chrono>
#include <functional>

namespace lobby {

class Watchdog {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using TimeSource = std::function<TimePoint()>;

    static constexpr std::chrono::seconds kSilenceLimit{40};

    // Without a source the steady clock is used.
    explicit Watchdog(TimeSource source = {});

    void setTimeSource(TimeSource source);

    // Received data was processed now.
    void touch();
    // Whole seconds since the last touch are more than the limit.
    bool expired() const;
    std::chrono::seconds silence() const;

private:
    TimePoint now() const;

    TimeSource source_;
    TimePoint last_;
};

}  // namespace lobby
