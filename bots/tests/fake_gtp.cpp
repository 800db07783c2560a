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
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::string crashOn, exitOn, hangOn, garbleOn, refuse, reg = "pass", logFile;
    std::vector<std::string> moves, dead;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--crash-on") crashOn = value;
        else if (key == "--exit-on") exitOn = value;
        else if (key == "--hang-on") hangOn = value;
        else if (key == "--garble-on") garbleOn = value;
        else if (key == "--refuse") refuse = value;
        else if (key == "--reg") reg = value;
        else if (key == "--moves") moves = splitList(value);
        else if (key == "--dead") dead = splitList(value);
        else if (key == "--log") logFile = value;
    }
    std::size_t nextMove = 0;
    bool hanging = false;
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
        std::string id;
        std::size_t i = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') id += line[i++];
        while (i < line.size() && line[i] == ' ') ++i;
        const std::string command = line.substr(i);
        const std::string word = command.substr(0, command.find(' '));
        if (!crashOn.empty() && word == crashOn) std::abort();
        if (!exitOn.empty() && word == exitOn) return 0;
        if (!hangOn.empty() && word == hangOn) {
            hanging = true;
            continue;
        }
        if (!garbleOn.empty() && word == garbleOn) {
            std::cout << "this is no answer\n\n" << std::flush;
            continue;
        }
        if (!refuse.empty() && word == refuse) {
            std::cout << "?" << id << " refused\n\n" << std::flush;
            continue;
        }
        std::string text;
        if (word == "genmove") text = nextMove < moves.size() ? moves[nextMove++] : "pass";
        else if (word == "reg_genmove") text = reg;
        else if (word == "final_status_list") {
            for (const std::string& v : dead) text += (text.empty() ? "" : " ") + v;
        } else if (word == "name") text = "fake";
        std::cout << "=" << id << (text.empty() ? "" : " ") << text << "\n\n" << std::flush;
        if (word == "quit") return 0;
    }
    return 0;
}
