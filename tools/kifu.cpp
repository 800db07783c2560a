// kifu: reads game records from the command line.
//   kifu go FILE
//   kifu shogi FILE
#include <cstring>
#include <iostream>

#include "tools/kifu.h"

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv, std::ostream& out, std::ostream& err);
};

// Each game has its own subcommand in its own file.
constexpr Subcommand kSubcommands[] = {
    {"go", kifu::runGo},
    {"shogi", kifu::runShogi},
};

int usage() {
    std::cerr << "usage: kifu <game> FILE\n  games:";
    for (const Subcommand& s : kSubcommands) std::cerr << ' ' << s.name;
    std::cerr << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    for (const Subcommand& s : kSubcommands)
        if (std::strcmp(argv[1], s.name) == 0) return s.run(argc - 2, argv + 2, std::cout, std::cerr);
    std::cerr << "kifu: unknown game \"" << argv[1] << "\"\n";
    return usage();
}
