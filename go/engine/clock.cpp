/*
 * Runs the byo-yomi clocks of GoClock from a TimeSource and parses the clock values that record
 * properties carry. tick turns the time elapsed since reference_ into half-second steps. step
 * charges each step to the running side, asks for warning sounds and rolls periods over.
 * resetPeriods and applyReceived adjust the sides between moves, and clockStartOf builds both
 * sides from a property text using parseClockTime and parseCount.
 */
#include "go/engine/clock.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "shared/records/proplist.h"

namespace go {

namespace {

std::string_view trimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void GoClock::enable() {
    // Only a stopped clock restarts the rhythm; calling enable again while enabled keeps the steps
    // already due.
    if (!enabled_) reference_ = time_->nowMs();
    enabled_ = true;
}

TickReport GoClock::tick() {
    TickReport report;
    if (!enabled_) return report;
    const std::int64_t now = time_->nowMs();
    if (now < reference_) {  // a source that went back: start the rhythm again
        reference_ = now;
        return report;
    }
    // Worked: 1700 ms since the reference gives 3 steps. The reference then moves on by 1500 ms,
    // and the remaining 200 ms count toward the next tick. When the steps are capped below, the
    // extra steps are dropped, not carried over.
    const std::int64_t due = (now - reference_) / kStepMs;
    if (due <= 0) return report;
    reference_ += due * kStepMs;
    const std::int64_t steps = std::min(due, kMaxSteps);
    for (std::int64_t i = 0; i < steps && !report.localTimeOut; ++i) {
        ++report.steps;
        step(report);
    }
    return report;
}

void GoClock::step(TickReport& report) {
    if (running_ == Colour::None) return;
    ClockSide& s = running_ == Colour::White ? white_ : black_;
    s.remainingMs -= kStepMs;
    // Once a second (the steps alternate between the two halves of a second).
    if (s.remainingMs > 0 && s.remainingMs % 1000 > 400) {
        // Worked, with times on half seconds: 5500 ms left gives t = 5 and the byou sound. 5000
        // gives no sound because its remainder is 0. 500 gives t = 0 and the call sound.
        const std::int64_t t = s.remainingMs / 1000;
        if (t == 0)
            report.sounds.push_back(kSoundCall);
        else if ((t >= 1 && t <= 5) || t == 10)
            report.sounds.push_back(kSoundByoyomi);
    }
    if (s.remainingMs > 0) return;
    s.remainingMs = s.periodMs;
    --s.countLeft;
    // Only the local side stops the clock; any other side keeps running with its count below zero.
    if (s.countLeft < 0 && running_ == local_) {
        running_ = Colour::None;
        s.remainingMs = 0;
        s.countLeft = 0;
        report.localTimeOut = true;
    }
}

void GoClock::resetPeriods() {
    for (ClockSide* s : {&white_, &black_})
        if (s->countLeft < s->initialCount) s->remainingMs = s->periodMs;
}

void GoClock::applyReceived(std::optional<std::int64_t> blackMs, std::optional<std::int64_t> whiteMs,
                            std::optional<int> blackCount, std::optional<int> whiteCount) {
    if (blackMs) black_.remainingMs = *blackMs;
    if (whiteMs) white_.remainingMs = *whiteMs;
    if (blackCount) black_.countLeft = *blackCount;
    if (whiteCount) white_.countLeft = *whiteCount;
}

int GoClock::wholeSeconds(Colour c) const {
    const std::int64_t ms = side(c).remainingMs;
    return ms <= 0 ? 0 : static_cast<int>(ms / 1000);
}

std::string clockText(std::int64_t ms) {
    // Worked: 3725000 ms is 3725 s and shows as 01:02:05; hours do not wrap at 24.
    const std::int64_t s = ms <= 0 ? 0 : ms / 1000;
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s % 3600 / 60), static_cast<long long>(s % 60));
    return text;
}

std::optional<std::int64_t> parseClockTime(std::string_view text) {
    text = trimBlanks(text);
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view millis = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // A hundred years of seconds has 10 digits; more is not a clock.
    if (!allDigits(whole) || whole.size() > 10) return std::nullopt;
    // A dot needs one to three digits after it, so "1190." is refused; an empty whole part such as
    // ".5" already failed above.
    if (dot != std::string_view::npos && (!allDigits(millis) || millis.size() > 3)) return std::nullopt;
    std::int64_t seconds = 0, ms = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    if (!millis.empty()) std::from_chars(millis.data(), millis.data() + millis.size(), ms);
    return seconds * 1000 + ms;
}

std::optional<int> parseCount(std::string_view text) {
    text = trimBlanks(text);
    // A leading plus is accepted. A value that overflows int, or leaves characters unread, gives
    // nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

ClockStart clockStartOf(std::string_view propertyText, bool latest) {
    records::PropertyList list;
    records::TokenizePropertyList(propertyText, list, records::ReaderVariant::GoUpperCase);
    // The first or the last value of a name that reads as wanted.
    auto find = [&](std::string_view name, bool last, auto parse) {
        decltype(parse(std::string_view())) found;
        for (const std::string& line : list) {
            const std::size_t eq = line.find('=');
            // A line matches only when its '=' stands right after a name of exactly this length
            // that equals the wanted name, ignoring ASCII case.
            if (eq != name.size() ||
                !std::equal(name.begin(), name.end(), line.begin(),
                            [](char a, char b) { return (a | 0x20) == (b | 0x20); }))
                continue;
            // Values that do not parse are skipped, so a bad value never hides a good one. With
            // last, each later good value replaces the earlier one.
            if (auto v = parse(std::string_view(line).substr(eq + 1))) {
                found = v;
                if (!last) break;
            }
        }
        return found;
    };
    ClockStart start;
    auto side = [&](ClockSide& s, const char* time, const char* period, const char* count) {
        const auto seconds = find(period, false, parseClockTime);
        // The period is floored to whole seconds: "30.750" gives 30000 ms.
        s.periodMs = seconds ? *seconds / 1000 * 1000 : 0;
        // The start count always comes from the first value, while the remaining count and time
        // follow latest.
        s.initialCount = find(count, false, parseCount).value_or(5);
        s.countLeft = find(count, latest, parseCount).value_or(5);
        s.remainingMs = find(time, latest, parseClockTime).value_or(0);
    };
    side(start.black, "BL", "BO", "OB");
    side(start.white, "WL", "WO", "OW");
    return start;
}

}  // namespace go
