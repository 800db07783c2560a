#pragma once
// What the whole-system tests share: a program folder with its own copy of the
// Go program (so that no board writes into the build's settings file), members
// in the room of a real club server, each with the lobby's session model and
// the real link, and the reports the boards write (see boardui/boardreport.h).
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lobby/hddelink.h"
#include "lobby/namecache.h"
#include "lobby/roomsession.h"
#include "lobby/tests/lobbyfixture.h"

namespace systemtest {

// A copy of the build's program folder: one board program (TokiGo unless
// named), pictures, sounds, phrases, settings.
class BoardFolder {
public:
    explicit BoardFolder(const QString& program = QStringLiteral("TokiGo"));
    QString program() const;  // the board program in it
    bool ok() const { return ok_; }

private:
    QTemporaryDir dir_;
    QString program_;
    bool ok_ = false;
};

// One member in a room (the Go room unless named): the session model and the
// real link to its boards.
struct RoomMember {
    RoomMember(const lobbytest::MemberAccount& account, const QString& boardProgram, const QString& tempFolder,
               lobby::Room room = lobby::Room::Go);
    ~RoomMember();
    // Connects and waits until the room's member list has `present` members.
    bool enter(quint16 port, std::size_t present);
    // Ends every board program this member's lobby started (by its process id).
    void endBoards();

    lobbytest::MemberAccount account;
    std::unique_ptr<lobby::NameCache> names;
    lobby::HddeBoardLink link;
    std::unique_ptr<lobby::RoomSession> session;
    std::vector<qint64> boards;  // process ids seen
};

// The key=value lines of a board report; rows in order.
struct BoardReportFile {
    std::map<std::string, std::string> values;
    std::vector<std::string> rows;
    std::string value(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
    int number(const std::string& key) const;
    // Entries of "sent" or "received": move number and monotonic nanoseconds.
    std::vector<std::pair<int, long long>> stamps(const std::string& key) const;
};

// Every report in the folder.
std::vector<BoardReportFile> readReports(const QString& folder);

}  // namespace systemtest
