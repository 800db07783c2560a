#pragma once
// What the stand-in engines share: their options, the log of received lines
// and the failures the tests ask for. Each engine adds its own answers.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fake {

inline std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

// --crash-on WORD aborts, --exit-on WORD ends quietly, --hang-on WORD stops
// answering, --garble-on WORD prints what the controller cannot read;
// --moves is a comma-separated list, --log FILE appends every command line
// received.
struct Options {
    std::string crashOn, exitOn, hangOn, garbleOn, logFile;
    std::vector<std::string> moves;
};

// Reads the shared options; `other(key, value)` gets the rest, and the keys in
// `flags` (options without a value) with an empty value.
inline Options parseOptions(int argc, char* argv[], const std::set<std::string>& flags,
                            const std::function<void(const std::string&, const std::string&)>& other) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (flags.count(key)) {
            other(key, {});
            continue;
        }
        if (i + 1 >= argc) break;
        const std::string value = argv[++i];
        if (key == "--crash-on") o.crashOn = value;
        else if (key == "--exit-on") o.exitOn = value;
        else if (key == "--hang-on") o.hangOn = value;
        else if (key == "--garble-on") o.garbleOn = value;
        else if (key == "--moves") o.moves = splitList(value);
        else if (key == "--log") o.logFile = value;
        else other(key, value);
    }
    return o;
}

// What an engine does with a command line that was not made to fail.
enum class Next { Serve, End };

// Reads command lines until the input ends: logs each, fails on the asked
// words and hands the rest to `answer`. `wordOf` finds the command word of a
// line; `garble` is what a garbled answer prints. The process's exit code.
inline int serve(const Options& o, const std::function<std::string(const std::string&)>& wordOf,
                 const std::string& garble, const std::function<Next(const std::string&, const std::string&)>& answer) {
    bool hanging = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!o.logFile.empty()) {
            if (FILE* f = std::fopen(o.logFile.c_str(), "a")) {
                std::fprintf(f, "%s\n", line.c_str());
                std::fclose(f);
            }
        }
        if (hanging || line.empty()) continue;
        const std::string word = wordOf(line);
        if (!o.crashOn.empty() && word == o.crashOn) std::abort();
        if (!o.exitOn.empty() && word == o.exitOn) return 0;
        if (!o.hangOn.empty() && word == o.hangOn) {
            hanging = true;
            continue;
        }
        if (!o.garbleOn.empty() && word == o.garbleOn) {
            std::cout << garble << std::flush;
            continue;
        }
        if (answer(line, word) == Next::End) return 0;
    }
    return 0;
}

}  // namespace fake
