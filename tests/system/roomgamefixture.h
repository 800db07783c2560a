#pragma once
// What the whole-system game tests share: two members who play and a third
// who watches, in one room of a real club server, with boards from a program
// folder of their own that play a list of moves by themselves
// (SUIBAN_BOARD_AUTOPLAY) and report to a folder (SUIBAN_BOARD_REPORT).
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "tests/system/systemfixture.h"

namespace systemtest {

class RoomGameTest : public ::testing::Test {
protected:
    // Generous: only a failure waits this long.
    static constexpr int kWaitMs = 60000;

    RoomGameTest(const QString& boardProgram, lobby::Room room, lobbytest::MemberAccount alice,
                 lobbytest::MemberAccount bob, lobbytest::MemberAccount carol);

    // The list of moves the boards play (set before SetUp runs).
    std::string autoplay;

    void SetUp() override;
    void TearDown() override;

    // A member of this room with a board from the program folder.
    RoomMember member(const lobbytest::MemberAccount& account);
    quint16 roomPort() const;
    // The three members enter the room and all see each other.
    void enterAll(RoomMember& alice, RoomMember& bob, RoomMember& carol);
    // alice challenges bob: the topic of the offer with its proposed
    // conditions, not yet sent.
    std::string challenge(RoomMember& alice);
    // alice sends the offer and waits until bob is asked to accept it.
    void sendOffer(RoomMember& alice, RoomMember& bob, const std::string& topic);
    // Once bob's link holds the game, carol finds it in the game list and
    // watches it.
    void watchFromList(RoomMember& bob, RoomMember& carol, const std::string& topic);
    // The three boards' reports once each shows `moves` moves (and, with
    // `over`, the game over); false until then. `out` gets the reports.
    bool allBoardsAt(int moves, bool over, std::vector<BoardReportFile>& out) const;

    BoardFolder folder_;
    lobby::Room room_;
    QTemporaryDir reports_;
    QTemporaryDir temp_;
    lobbytest::ClubServer server_;
    lobbytest::MemberAccount alice_, bob_, carol_;
};

}  // namespace systemtest
