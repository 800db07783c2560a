#include "shared/link/commands.h"

#include <gtest/gtest.h>

#include <memory>

namespace boardlink {
namespace {

struct LinesCase {
    const char* text;
    std::vector<std::string> lines;
};

class CommandLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(CommandLinesTest, SplitsAtLineEnds) {
    std::vector<std::string> got;
    for (std::string_view line : commandLines(GetParam().text)) got.emplace_back(line);
    EXPECT_EQ(got, GetParam().lines) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CommandLinesTest,
    ::testing::Values(
        // With and without a final CR LF the command is the same.
        LinesCase{"ERR", {"ERR"}}, LinesCase{"ERR2\r\n", {"ERR2"}},
        LinesCase{"MOVE\r\n;B[dd]", {"MOVE", ";B[dd]"}}, LinesCase{"MOVE\r\n;B[dd]\r\n", {"MOVE", ";B[dd]"}},
        // Empty lines inside a command stay (a player's CHAT has one).
        LinesCase{"CHAT\r\n\r\n12:05\r\nname\r\ntext\r\n", {"CHAT", "", "12:05", "name", "text"}},
        // Only one final line end is dropped.
        LinesCase{"A\r\n\r\n", {"A", ""}}, LinesCase{"\r\n", {""}}, LinesCase{"", {}},
        // A lone LF or CR ends a line too.
        LinesCase{"A\nB\rC", {"A", "B", "C"}}, LinesCase{"A\r\r\nB", {"A", "", "B"}},
        LinesCase{"A\n\rB", {"A", "", "B"}}));

TEST(ParseCommandTest, GivesTheWordAndTheLinesAfterIt) {
    const std::optional<BoardCommand> c = parseCommand("GUEST\r\n5\r\n名前\r\n;FF[4]SZ[19]\r\n");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->word, "GUEST");
    EXPECT_EQ(c->args, (std::vector<std::string>{"5", "名前", ";FF[4]SZ[19]"}));
    EXPECT_EQ(c->arg(2), ";FF[4]SZ[19]");
    EXPECT_EQ(c->arg(3), "");
    EXPECT_EQ(c->text, "GUEST\r\n5\r\n名前\r\n;FF[4]SZ[19]\r\n");
    EXPECT_FALSE(parseCommand(""));
}

TEST(CommandDispatcherTest, HandsEachCommandToItsWordAndIgnoresTheRest) {
    CommandDispatcher d;
    std::vector<std::string> seen;
    d.on("ENDIGOGAME", [&](const BoardCommand& c) { seen.push_back(c.word); });
    d.on("MOVE", [&](const BoardCommand& c) { seen.push_back(c.word + ":" + std::string(c.arg(0))); });
    EXPECT_TRUE(d.handles("MOVE"));
    EXPECT_FALSE(d.handles("move"));

    EXPECT_TRUE(d.dispatch("ENDIGOGAME"));
    EXPECT_TRUE(d.dispatch("ENDIGOGAME\r\n"));
    EXPECT_TRUE(d.dispatch("MOVE\r\nBW[B]BWK[1]"));
    EXPECT_TRUE(d.dispatch("MOVE"));  // without its line: the handler decides
    // Unknown words, other cases, empty texts and garbage are ignored.
    for (const char* text : {"", "\r\n", "move\r\nx", "UNKNOWN", " MOVE", "\x82\xa0\x82\xa2", "MOVE2\r\nB[aa]"})
        EXPECT_FALSE(d.dispatch(text)) << text;
    EXPECT_EQ(seen, (std::vector<std::string>{"ENDIGOGAME", "ENDIGOGAME", "MOVE:BW[B]BWK[1]", "MOVE:"}));

    // A later registration replaces the handler.
    d.on("MOVE", [&](const BoardCommand&) { seen.push_back("new"); });
    d.dispatch("MOVE\r\nx");
    EXPECT_EQ(seen.back(), "new");
}

TEST(CommandDispatcherTest, AHandlerMayDestroyTheDispatcher) {
    auto d = std::make_unique<CommandDispatcher>();
    int calls = 0;
    d->on("ENDIGOGAME", [&](const BoardCommand& c) {
        d.reset();  // the window that owns it closes
        ++calls;
        EXPECT_EQ(c.word, "ENDIGOGAME");
    });
    EXPECT_TRUE(d->dispatch("ENDIGOGAME"));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(d);
}

}  // namespace
}  // namespace boardlink
