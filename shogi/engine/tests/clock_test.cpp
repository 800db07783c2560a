/*
 * Exercises ShogiClock against a ManualTimeSource, so each tick sees an exact, chosen amount of
 * elapsed time. The Fixture gives both seats the same SeatClock, makes seat 0 both running and
 * local, and enables the clock before any tick. second() advances one second and ticks once. The
 * cases cover warning sounds, the move from main time into periods, time-outs of the local and the
 * other seat, refills, catching up after late ticks, and the cap on catching up.
 */
#include "shogi/engine/clock.h"

#include <gtest/gtest.h>

namespace shogi {
namespace {

struct Fixture {
    ManualTimeSource time;
    ShogiClock clock{time};

    // The SeatClock aggregate is filled in member order with remaining, period, periodsLeft and
    // periodsAtStart, as the parameters name them.
    Fixture(int remaining, int periodsLeft, int period = 60, int periodsAtStart = 5) {
        for (int s = 0; s < 2; ++s) clock.seat(s) = SeatClock{remaining, period, periodsLeft, periodsAtStart};
        clock.setRunningSeat(0);
        clock.setLocalSeat(0);
        clock.enable();
    }
    ClockTick second() {
        time.advance(1000);
        return clock.tick();
    }
};

// The warnings of the last seconds, by the remaining time at the tick.
TEST(ShogiClock, WarningSoundsOfTheLastSeconds) {
    // Each case ticks once from `remaining` seconds with 3 periods left; `sounds` is what that
    // tick must play.
    const struct {
        int remaining;
        std::vector<int> sounds;
    } cases[] = {
        {12, {}}, {11, {kSoundWarning}}, {10, {}}, {7, {}}, {6, {kSoundWarning}}, {5, {kSoundWarning}},
        {4, {kSoundWarning}}, {3, {kSoundWarning}}, {2, {kSoundWarning}}, {1, {kSoundCall}},
        {0, {}},  // the next period starts without a sound
    };
    for (const auto& c : cases) {
        Fixture f(c.remaining, 3);
        const ClockTick t = f.second();
        EXPECT_EQ(t.sounds, c.sounds) << c.remaining << " seconds left";
        EXPECT_EQ(t.seconds, 1);
    }
}

TEST(ShogiClock, MainTimeRunsOutIntoTheNextPeriod) {
    // With main time 0 and 3 periods, the tick starts a 60-second period and spends one second of
    // it. That gives 59 remaining and 3 - 1 = 2 periods left.
    Fixture f(0, 3, 60);
    const ClockTick t = f.second();
    EXPECT_TRUE(t.labelsChanged);
    EXPECT_EQ(f.clock.seat(0).remaining, 59);
    EXPECT_EQ(f.clock.seat(0).periodsLeft, 2);
    EXPECT_EQ(remainingText(f.clock.seat(0)), "残り時間 00:00:59");
    EXPECT_EQ(periodsText(f.clock.seat(0)), "考慮回数 2回");
    EXPECT_EQ(remainingSummary(f.clock.seat(0)), "残り時間 00:00:59 考慮回数2回");
}

TEST(ShogiClock, LocalSeatWithoutPeriodsTimesOutOpponentJustStands) {
    {
        Fixture f(0, 0);
        const ClockTick t = f.second();
        EXPECT_TRUE(t.localTimeOut);
        EXPECT_FALSE(t.labelsChanged);  // no label update on the time-out tick
        EXPECT_FALSE(f.clock.enabled());
    }
    {
        Fixture f(0, 0);
        // The running seat is not the local seat, so its clock stays at 0 without a time-out and
        // the clock stays enabled.
        f.clock.setRunningSeat(1);  // the opponent's clock in the same state
        for (int i = 0; i < 3; ++i) {
            const ClockTick t = f.second();
            EXPECT_FALSE(t.localTimeOut);
            EXPECT_FALSE(t.labelsChanged);
        }
        EXPECT_EQ(f.clock.seat(1).remaining, 0);
        EXPECT_EQ(f.clock.seat(1).periodsLeft, 0);
        EXPECT_TRUE(f.clock.enabled());
        EXPECT_EQ(f.clock.moveSeconds(), 3);  // the move's seconds go on
    }
    {
        Fixture f(0, 0);
        f.clock.setLocalSeat(-1);  // a watcher never declares a time-out
        EXPECT_FALSE(f.second().localTimeOut);
    }
}

TEST(ShogiClock, RefillGivesAFullPeriodToSeatsUsingPeriods) {
    // Seat 0 still has all 5 of its 5 periods, so its 12 seconds are main time and stay. Seat 1
    // has 4 of 5 left, so it gets a full 30.
    Fixture f(12, 5, 30, 5);
    f.clock.seat(1) = SeatClock{7, 30, 4, 5};
    f.clock.refill();
    EXPECT_EQ(f.clock.seat(0).remaining, 12);  // still in its main time
    EXPECT_EQ(f.clock.seat(1).remaining, 30);  // one period used: a full period again
}

TEST(ShogiClock, LateTimerEventsTakeEverySecondDueAndPausesAreFree) {
    Fixture f(100, 5);
    // 3500 ms pay out 3 whole seconds and keep the 500 ms remainder. The next 500 ms completes a
    // fourth second.
    f.time.advance(3500);
    ClockTick t = f.clock.tick();
    EXPECT_EQ(t.seconds, 3);
    EXPECT_EQ(f.clock.seat(0).remaining, 97);
    f.time.advance(500);  // the half second left over completes the fourth
    EXPECT_EQ(f.clock.tick().seconds, 1);
    EXPECT_EQ(f.clock.moveSeconds(), 4);
    f.clock.disable();
    // A minute spent while disabled is not counted. After enable(), 999 ms give nothing and 1 ms
    // more gives one second: 100 - 4 - 1 = 95.
    f.time.advance(60000);
    EXPECT_EQ(f.clock.tick().seconds, 0);
    f.clock.enable();
    f.time.advance(999);
    EXPECT_EQ(f.clock.tick().seconds, 0);
    f.time.advance(1);
    EXPECT_EQ(f.clock.tick().seconds, 1);
    EXPECT_EQ(f.clock.seat(0).remaining, 95);
}

TEST(ShogiClock, AWakingMachineTakesAtMostAnHour) {
    Fixture f(10, 0);
    f.clock.setLocalSeat(-1);
    // Ten days pass before one tick. That tick takes only kMaxSteps seconds, and the next tick
    // gives 0, so the rest is dropped, not carried over.
    f.time.advance(10LL * 24 * 3600 * 1000);
    const ClockTick t = f.clock.tick();
    EXPECT_EQ(t.seconds, ShogiClock::kMaxSteps);
    EXPECT_EQ(f.clock.tick().seconds, 0);
}

TEST(ShogiClock, ClockTexts) {
    EXPECT_EQ(clockText(0), "00:00:00");
    EXPECT_EQ(clockText(3723), "01:02:03");
    // Negative seconds show as zero.
    EXPECT_EQ(clockText(-5), "00:00:00");
    EXPECT_EQ(elapsedText(65), "経過時間 00:01:05");
}

}  // namespace
}  // namespace shogi
