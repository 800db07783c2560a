/*
 * Measures time since the last received data, reading an injected clock function when one is set
 * and the steady clock otherwise.
 */
#include "lobby/watchdog.h"

namespace lobby {

Watchdog::Watchdog(TimeSource source) : source_(std::move(source)) { last_ = now(); }

void Watchdog::setTimeSource(TimeSource source) {
    source_ = std::move(source);
    // The silence restarts so that the gap between the old and the new clock does not count as
    // silence.
    last_ = now();
}

Watchdog::TimePoint Watchdog::now() const { return source_ ? source_() : Clock::now(); }

void Watchdog::touch() { last_ = now(); }

std::chrono::seconds Watchdog::silence() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now() - last_);
}

// Truncation to whole seconds means 40.9 s counts as 40 and is not expired; expiry starts at 41
// whole seconds.
bool Watchdog::expired() const { return silence() > kSilenceLimit; }

}  // namespace lobby
