#pragma once
// How the online-model targets read their input: a sequence of steps separated
// by the byte 0x1E. A step that starts with 0x1F is a local action (its next
// byte chooses the action, the bytes after it are the action's arguments); any
// other step is one link text the lobby relays to the board. The seed writer
// (fuzz_seeds) writes sessions in the same form.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzinput {

inline constexpr char kStepSeparator = '\x1e';
inline constexpr char kActionMark = '\x1f';

inline std::vector<std::string_view> steps(std::string_view bytes) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = bytes.find(kStepSeparator, start);
        out.push_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

inline bool isAction(std::string_view step) { return !step.empty() && step.front() == kActionMark; }

// Argument byte i of an action step (0 when absent).
inline int arg(std::string_view step, std::size_t i) {
    return i + 2 < step.size() ? static_cast<unsigned char>(step[i + 2]) : 0;
}
inline int actionCode(std::string_view step) {
    return step.size() > 1 ? static_cast<unsigned char>(step[1]) : 0;
}

// Writing sessions (the seed writer).
inline std::string action(int code, std::initializer_list<int> args = {}) {
    std::string s(1, kActionMark);
    s.push_back(static_cast<char>(code));
    for (int a : args) s.push_back(static_cast<char>(a));
    return s;
}
inline std::string session(const std::vector<std::string>& parts) {
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) s.push_back(kStepSeparator);
        s += parts[i];
    }
    return s;
}

}  // namespace fuzzinput
