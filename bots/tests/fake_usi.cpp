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
#include <cstddef>
#include <iostream>
#include <string>

#include "bots/tests/fake_engine.h"

int main(int argc, char* argv[]) {
    bool waitStop = false;
    const fake::Options options = fake::parseOptions(
        argc, argv, {"--wait-stop"}, [&](const std::string& key, const std::string&) {
            if (key == "--wait-stop") waitStop = true;
        });
    std::size_t nextMove = 0;
    bool searching = false;
    auto bestmove = [&] {
        const std::string m = nextMove < options.moves.size() ? options.moves[nextMove++] : "resign";
        std::cout << "info depth 1 score cp 0 pv " << m << "\nbestmove " << m << "\n" << std::flush;
    };
    auto wordOf = [](const std::string& line) { return line.substr(0, line.find(' ')); };
    // A garbled answer is a line without end.
    return fake::serve(options, wordOf, std::string(100 * 1024, 'x'), [&](const std::string&, const std::string& word) {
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
            return fake::Next::End;
        }
        return fake::Next::Serve;
    });
}
