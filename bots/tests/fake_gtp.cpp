// A stand-in GTP engine for the tests. It answers every command with success
// and an empty text, except:
//   genmove      the next vertex of --moves (comma-separated), then "pass"
//   reg_genmove  --reg (default "pass")
//   final_status_list  --dead (comma-separated vertices)
//   quit         answers and ends
// and fails as asked: --crash-on WORD aborts, --exit-on WORD ends quietly,
// --hang-on WORD stops answering, --garble-on WORD prints what is no answer,
// --refuse WORD answers "?" to that command. --log FILE appends every command
// line received. Commands may carry a numeric id, which the answer repeats.
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "bots/tests/fake_engine.h"

namespace {

// A command line: its numeric id (possibly empty) and the command after it.
struct Command {
    std::string id;
    std::string text;
};

Command splitId(const std::string& line) {
    Command c;
    std::size_t i = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') c.id += line[i++];
    while (i < line.size() && line[i] == ' ') ++i;
    c.text = line.substr(i);
    return c;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string refuse, reg = "pass";
    std::vector<std::string> dead;
    const fake::Options options =
        fake::parseOptions(argc, argv, {}, [&](const std::string& key, const std::string& value) {
            if (key == "--refuse") refuse = value;
            else if (key == "--reg") reg = value;
            else if (key == "--dead") dead = fake::splitList(value);
        });
    std::size_t nextMove = 0;
    auto wordOf = [](const std::string& line) {
        const std::string command = splitId(line).text;
        return command.substr(0, command.find(' '));
    };
    return fake::serve(options, wordOf, "this is no answer\n\n", [&](const std::string& line, const std::string& word) {
        const std::string id = splitId(line).id;
        if (!refuse.empty() && word == refuse) {
            std::cout << "?" << id << " refused\n\n" << std::flush;
            return fake::Next::Serve;
        }
        std::string text;
        if (word == "genmove") text = nextMove < options.moves.size() ? options.moves[nextMove++] : "pass";
        else if (word == "reg_genmove") text = reg;
        else if (word == "final_status_list") {
            for (const std::string& v : dead) text += (text.empty() ? "" : " ") + v;
        } else if (word == "name") text = "fake";
        std::cout << "=" << id << (text.empty() ? "" : " ") << text << "\n\n" << std::flush;
        return word == "quit" ? fake::Next::End : fake::Next::Serve;
    });
}
