// The Go clocks, stepped through a manual time source: nothing here waits.
#include <gtest/gtest.h>

#include "go/engine/clock.h"

namespace go {
namespace {

// countLeft and the last field both start at count; in the StartValues test, countLeft follows the
// latest OB/OW while the last field keeps the header's value.
ClockSide sideOf(std::int64_t remainingMs, std::int64_t periodMs, int count) {
    return ClockSide{remainingMs, periodMs, count, count};
}

// A clock with both sides set and Black running, already enabled.
struct Running {
    ManualTimeSource time;
    GoClock clock{time};
    // Black, the running side, is also the local side unless local says otherwise.
    Running(ClockSide black, ClockSide white, Colour local = Colour::Black) {
        clock.setSide(Colour::Black, black);
        clock.setSide(Colour::White, white);
        clock.setLocal(local);
        clock.setRunning(Colour::Black);
        clock.enable();
    }
    // One timer event after half a second.
    TickReport step() {
        time.advance(500);
        return clock.tick();
    }
};

TEST(GoClock, MainTimeZeroStartsTheFirstPeriodOnTheFirstTick) {
    // BL[0] means no main time, BO[30] a 30 s period and OB[5] five counts, all read from the
    // header because of false.
    const ClockStart start = clockStartOf(";FF[4]SZ[19]BL[0]WL[0]BO[30]WO[30]OB[5]OW[5]", false);
    Running r(start.black, start.white);
    const TickReport report = r.step();
    // Entering byo-yomi uses one count (5 to 4) and starts a full 30 s period rather than 29.5 s.
    EXPECT_EQ(report.steps, 1);
    EXPECT_EQ(r.clock.side(Colour::Black).countLeft, 4);
    EXPECT_EQ(r.clock.side(Colour::Black).remainingMs, 30000);
    EXPECT_FALSE(report.localTimeOut);
    EXPECT_EQ(r.clock.side(Colour::White), start.white) << "only the running clock moves";
}

TEST(GoClock, AMoveInByoyomiStartsTheNextTurnWithAFullPeriod) {
    Running r(sideOf(0, 30000, 5), sideOf(600000, 30000, 5));
    r.step();  // into byo-yomi: count 4, 30 s
    // 54 steps of 500 ms use 27 of the 30 seconds, leaving 3000 ms.
    for (int i = 0; i < 54; ++i) r.step();  // 27 s of the period used
    ASSERT_EQ(r.clock.side(Colour::Black).remainingMs, 3000);
    // Black moves: White's clock runs, the periods are reset.
    r.clock.setRunning(Colour::White);
    // Black is back at a full 30 s because it is in byo-yomi, while White, still at its full
    // count, keeps its main time.
    r.clock.resetPeriods();
    EXPECT_EQ(r.clock.side(Colour::Black).remainingMs, 30000);
    EXPECT_EQ(r.clock.side(Colour::Black).countLeft, 4) << "a move within the period uses no count";
    EXPECT_EQ(r.clock.side(Colour::White).remainingMs, 600000) << "main time is not a period";
    EXPECT_EQ(r.clock.wholeSeconds(Colour::Black), 30);
}

TEST(GoClock, TheOpponentsCountGoesBelowZeroAndOnlyTheOwnEndsTheGame) {
    // Black is the opponent here (the local side is White).
    Running r(sideOf(1000, 1000, 0), sideOf(1000, 1000, 0), Colour::White);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(r.step().localTimeOut);
    // Two steps use up Black's 1 s of main time; with no count left, the opponent's count simply
    // goes negative and its clock keeps running.
    EXPECT_EQ(r.clock.side(Colour::Black).countLeft, -1);
    EXPECT_EQ(r.clock.running(), Colour::Black);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(r.step().localTimeOut);
    EXPECT_EQ(r.clock.side(Colour::Black).countLeft, -2) << "the opponent's board decides";

    r.clock.setRunning(Colour::White);
    EXPECT_FALSE(r.step().localTimeOut);
    // White's own 1 s ends on its second step at count 0, which reports localTimeOut and stops the
    // clock at 0 ms.
    const TickReport out = r.step();
    EXPECT_TRUE(out.localTimeOut);
    EXPECT_EQ(r.clock.running(), Colour::None);
    EXPECT_EQ(r.clock.side(Colour::White).remainingMs, 0);
    EXPECT_EQ(r.clock.side(Colour::White).countLeft, 0);
    // Ticks still report steps after the stop, but no side is charged.
    EXPECT_EQ(r.step().steps, 1);
    EXPECT_EQ(r.clock.side(Colour::White).countLeft, 0) << "a stopped clock stays where it stopped";
}

TEST(GoClock, WarningsAtTenAndFiveToOneSecondsAndTheCallOnceEach) {
    Running r(sideOf(12000, 30000, 5), sideOf(600000, 30000, 5));
    struct Heard { std::int64_t remainingMs; int sound; };
    std::vector<Heard> heard;
    for (int i = 0; i < 24; ++i) {  // 12 s: the main time runs out
        for (int sound : r.step().sounds) heard.push_back({r.clock.side(Colour::Black).remainingMs, sound});
    }
    // Remaining time after each sounding tick, going down from 12000 ms in 500 ms steps: one
    // warning at 10.5 s, one at each of 5.5 to 1.5 s, and the call at 0.5 s.
    const std::vector<std::pair<std::int64_t, int>> expected = {
        {10500, kSoundByoyomi}, {5500, kSoundByoyomi}, {4500, kSoundByoyomi}, {3500, kSoundByoyomi},
        {2500, kSoundByoyomi},  {1500, kSoundByoyomi}, {500, kSoundCall}};
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(heard[i].remainingMs, expected[i].first) << i;
        EXPECT_EQ(heard[i].sound, expected[i].second) << i;
    }
    // The 24th step ended the main time and started the first period, using one count and making
    // no extra sound.
    EXPECT_EQ(r.clock.side(Colour::Black).countLeft, 4);
    // The period sounds the same way.
    heard.clear();
    for (int i = 0; i < 60; ++i)
        for (int sound : r.step().sounds) heard.push_back({r.clock.side(Colour::Black).remainingMs, sound});
    // 60 steps cover the whole 30 s period and produce the same seven sounds.
    EXPECT_EQ(heard.size(), 7u);
}

TEST(GoClock, WithoutAPeriodEveryTickAfterTheMainTimeUsesACount) {
    const ClockStart start = clockStartOf(";BL[1]WL[1]OB[2]OW[2]", false);
    EXPECT_EQ(start.black.periodMs, 0);
    Running r(start.black, start.white);
    struct Row { std::int64_t remainingMs; int count; bool out; };
    // Black is local. Step one leaves 500 ms; each later step with no main time uses a count (2 to
    // 1, then 1 to 0), and the step after count 0 times out.
    const Row rows[] = {{500, 2, false}, {0, 1, false}, {0, 0, false}, {0, 0, true}};
    for (const Row& row : rows) {
        const TickReport t = r.step();
        EXPECT_EQ(r.clock.side(Colour::Black).remainingMs, row.remainingMs);
        EXPECT_EQ(r.clock.side(Colour::Black).countLeft, row.count);
        EXPECT_EQ(t.localTimeOut, row.out);
    }
}

TEST(GoClock, StepsFollowTheTimeSourceNotTheNumberOfTimerEvents) {
    Running r(sideOf(600000, 30000, 5), sideOf(600000, 30000, 5));
    // 1600 ms are owed: three whole steps (1500 ms) are charged and 100 ms carries over.
    r.time.advance(1600);  // a late timer event
    EXPECT_EQ(r.clock.tick().steps, 3);
    EXPECT_EQ(r.clock.side(Colour::Black).remainingMs, 598500);
    // 100 ms carried plus 300 ms makes 400 ms, still short of a step; the next 100 ms completes
    // it.
    r.time.advance(300);  // an early one: the next step is not due yet
    EXPECT_EQ(r.clock.tick().steps, 0);
    r.time.advance(100);
    EXPECT_EQ(r.clock.tick().steps, 1);

    // A stopped clock charges nothing for the pause, whenever it is ticked.
    r.clock.disable();
    r.time.advance(10000);
    EXPECT_EQ(r.clock.tick().steps, 0);
    r.clock.enable();
    EXPECT_EQ(r.clock.tick().steps, 0);
    r.time.advance(499);
    EXPECT_EQ(r.clock.tick().steps, 0);
    r.time.advance(1);
    EXPECT_EQ(r.clock.tick().steps, 1);
    // Two steps after 598500: 598000 after the tick at the earlier +100 ms, then 597500.
    EXPECT_EQ(r.clock.side(Colour::Black).remainingMs, 597500);

    // A machine that slept for a day takes at most an hour of steps at once.
    r.clock.setLocal(Colour::None);
    r.time.advance(24 * 3600 * 1000LL);
    // A day behind is capped at kMaxSteps steps in one tick.
    EXPECT_EQ(r.clock.tick().steps, GoClock::kMaxSteps);
}

TEST(GoClock, ReceivedValuesReplaceOnlyWhatIsGiven) {
    Running r(sideOf(600000, 30000, 5), sideOf(600000, 30000, 5));
    // Only Black's remaining time (the first value) and White's count (the last) are given here;
    // the values passed as nullopt keep what they had.
    r.clock.applyReceived(1190000, std::nullopt, std::nullopt, 3);
    EXPECT_EQ(r.clock.side(Colour::Black).remainingMs, 1190000);
    EXPECT_EQ(r.clock.side(Colour::White).remainingMs, 600000);
    EXPECT_EQ(r.clock.side(Colour::Black).countLeft, 5);
    EXPECT_EQ(r.clock.side(Colour::White).countLeft, 3);
    // resetPeriods judges byo-yomi by the count: White's 3 is below its starting 5, so its time
    // becomes one 30 s period, while Black, still at 5, keeps the received main time.
    r.clock.resetPeriods();
    EXPECT_EQ(r.clock.side(Colour::White).remainingMs, 30000) << "White is in byo-yomi";
    EXPECT_EQ(r.clock.side(Colour::Black).remainingMs, 1190000);
}

TEST(GoClock, TimeTexts) {
    struct Case { const char* text; std::optional<std::int64_t> ms; };
    // Seconds with up to three decimals, the decimals read digit for digit as milliseconds, so
    // "7.5" is 7005. Signs, a fourth decimal, a trailing point, inner blanks, 11 digits, empty
    // text and NULL are all refused, while outer blanks are allowed.
    const Case cases[] = {
        {"1190", 1190000}, {"1190.250", 1190250}, {" 30 ", 30000}, {"0", 0}, {"7.5", 7005},
        {"-3", std::nullopt}, {"+3", std::nullopt}, {"abc", std::nullopt}, {"1.2345", std::nullopt},
        {"", std::nullopt}, {"NULL", std::nullopt}, {"1 2", std::nullopt}, {"12345678901", std::nullopt},
        {"3.", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseClockTime(c.text), c.ms) << c.text;
    EXPECT_EQ(clockText(0), "00:00:00");
    // Truncated to whole seconds: 3723900 ms is 1 h 2 min 3.9 s. Hours are not capped at two
    // digits, and negative times show as zero.
    EXPECT_EQ(clockText(3723900), "01:02:03");
    EXPECT_EQ(clockText(-500), "00:00:00");
    EXPECT_EQ(clockText(3600000LL * 123), "123:00:00");
    // Unlike parseClockTime, parseCount takes a minus sign, matching the negative counts of an
    // opponent's clock.
    EXPECT_EQ(parseCount("-2"), -2);
    EXPECT_EQ(parseCount("x"), std::nullopt);
}

TEST(GoClock, StartValuesFromAHeaderOrTheLastMoveOfARecord) {
    const char* record =
        ";FF[4]BL[1200]WL[1200]BO[30]WO[60]OB[5]OW[3]"
        ";;B[DD]NM[1]BL[1190]WL[1200]OB[5]OW[3]C[0,0,0,0]"
        ";;W[PP]NM[2]BL[1190]WL[1185.500]OB[5]OW[2]C[0,0,0,0]";
    const ClockStart header = clockStartOf(record, false);
    EXPECT_EQ(header.black, (ClockSide{1200000, 30000, 5, 5}));
    EXPECT_EQ(header.white, (ClockSide{1200000, 60000, 3, 3}));
    // With true, the main times and White's count 2 come from the last move, while the periods and
    // the last field stay at the header's values.
    const ClockStart latest = clockStartOf(record, true);
    EXPECT_EQ(latest.black, (ClockSide{1190000, 30000, 5, 5}));
    EXPECT_EQ(latest.white, (ClockSide{1185500, 60000, 2, 3}));
    // With no time properties there is no main time and no period, and counts default to 5.
    const ClockStart bare = clockStartOf(";FF[4]SZ[9]", true);
    EXPECT_EQ(bare.black, (ClockSide{0, 0, 5, 5}));
}

}  // namespace
}  // namespace go
