#include <gtest/gtest.h>

#include "go/engine/game.h"
#include "go/engine/headers.h"

namespace go {
namespace {

TEST(Headers, AsTheWindowStartsGames) {
    EXPECT_EQ(startHeader(19, "6.5", 0), ";FF[4]AP[Toki IGOgame]SZ[19]KM[6.5]PB[黒]PW[白]HA[0]");
    EXPECT_EQ(newGameHeader(9, 3, "太郎", "花子"),
              "FF[4]AP[Toki IGOgame]HA[3]SZ[9]KM[0.0]PB[太郎]PW[花子]");
    EXPECT_EQ(settingsHeader(13, "-0.5", 2), "AP[翠盤]SZ[13]KM[-0.5]HA[2]");
}

// Whatever a user types as a name or the settings file holds as komi, the game
// loads with the size and handicap asked for, and the names stay names.
TEST(Headers, TypedTextNeverBreaksTheHeader) {
    Game game;
    ASSERT_TRUE(game.loadRecord(newGameHeader(13, 2, "]SZ[9", "山'田")).ok());
    EXPECT_EQ(game.board().lines(), 13);
    EXPECT_EQ(game.handicap(), 2);
    EXPECT_EQ(game.header().blackName, "］SZ［9");
    EXPECT_EQ(game.header().whiteName, "山’田");

    Game fromSettings;
    fromSettings.loadRecord(settingsHeader(9, "6.5]HA[9", 0));
    EXPECT_EQ(fromSettings.board().lines(), 9);
    EXPECT_EQ(fromSettings.handicap(), 0);
}

}  // namespace
}  // namespace go
