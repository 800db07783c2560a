// A stand-in USI engine for the tests. It introduces itself ("id", "option")
// and answers:
//   usi       usiok
//   isready   readyok
//   go        an "info" line, then "bestmove" with the next of --moves
//             (comma-separated; "resign" once they run out)
//   quit      ends
// Other commands are taken silently. It fails as asked: --crash-on WORD aborts,
// --exit-on WORD ends quietly, --hang-on WORD stops answering, --garble-on WORD
// prints a line without end, --wait-stop makes "go" answer only after "stop".
// --log FILE appends every command line received.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string crashOn, exitOn, hangOn, garbleOn, logFile;
    bool waitStop = false;
    std::vector<std::string> moves;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--wait-stop") {
            waitStop = true;
            continue;
        }
        if (i + 1 >= argc) break;
        const std::string value = argv[++i];
        if (key == "--crash-on") crashOn = value;
        else if (key == "--exit-on") exitOn = value;
        else if (key == "--hang-on") hangOn = value;
        else if (key == "--garble-on") garbleOn = value;
        else if (key == "--moves") moves = splitList(value);
        else if (key == "--log") logFile = value;
    }
    std::size_t nextMove = 0;
    bool hanging = false;
    bool searching = false;
    auto bestmove = [&] {
        const std::string m = nextMove < moves.size() ? moves[nextMove++] : "resign";
        std::cout << "info depth 1 score cp 0 pv " << m << "\nbestmove " << m << "\n" << std::flush;
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!logFile.empty()) {
            if (FILE* f = std::fopen(logFile.c_str(), "a")) {
                std::fprintf(f, "%s\n", line.c_str());
                std::fclose(f);
            }
        }
        if (hanging || line.empty()) continue;
        const std::string word = line.substr(0, line.find(' '));
        if (!crashOn.empty() && word == crashOn) std::abort();
        if (!exitOn.empty() && word == exitOn) return 0;
        if (!hangOn.empty() && word == hangOn) {
            hanging = true;
            continue;
        }
        if (!garbleOn.empty() && word == garbleOn) {
            std::cout << std::string(100 * 1024, 'x') << std::flush;
            continue;
        }
        if (word == "usi") {
            std::cout << "id name fake\nid author tests\noption name Depth type spin default 1 min 1 max 9\nusiok\n"
                      << std::flush;
        } else if (word == "isready") {
            std::cout << "readyok\n" << std::flush;
        } else if (word == "go") {
            if (waitStop) searching = true;
            else bestmove();
        } else if (word == "stop") {
            if (searching) bestmove();
            searching = false;
        } else if (word == "quit") {
            return 0;
        }
    }
    return 0;
}
