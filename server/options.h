#pragma once
// The knobs of the club server: timing, limits and the values it sends.
#include <chrono>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "shared/protocol/login.h"
#include "server/password.h"

namespace club {

using Millis = std::chrono::milliseconds;

struct Timing {
    Millis keepAlive{15000};     // type 18 to every member of a room
    Millis test{60000};          // type 19 "TEST" to every member of a room
    Millis silenceLimit{150000}; // a member silent this long is dropped
    Millis loginLimit{20000};    // from connecting to being in the room
    Millis loginRequestLimit{10000};  // login port: from connecting to having a reply
    Millis loginIdle{5000};      // login port: from connecting to the first byte
    Millis acceptPause{250};     // out of descriptors: how long new connections wait
    Millis dbBusyTimeout{250};   // how long one write attempt waits for a locked database
    Millis loginSettle{300};     // quiet time that ends an unterminated login request
    Millis profileTick{1000};    // profile changes are stored and broadcast once per tick
    Millis sweep{1000};          // how often the limits above are checked
    Millis reconnectWait{600000}; // a game waits this long for a player who lost the connection
};

struct Limits {
    std::size_t outputCap = 8u << 20;   // bytes queued for one client before it is dropped
    std::size_t outputBudget = 256u << 20;  // bytes queued for all clients of the server together
    int sendBuffer = 256 << 10;         // the kernel's send buffer of a room connection
    std::size_t maxLoginRequest = 512;  // bytes of one login request
    int maxLoginSessions = 1024;        // login connections at once
    int maxLoginSessionsPerAddress = 8; // login connections at once from one address
    int maxRoomConnections = 10000;     // connections of one room server at once
    int guestsPerAddressPerHour = 20;   // guest registrations from one address; 0: no limit
    // Token buckets per member: room chat and member messages, and all frames.
    double chatPerSecond = 4.0;
    double chatBurst = 20.0;
    double framesPerSecond = 50.0;
    double frameBurst = 200.0;
    // Frames that change the member's record or profile (status, introduction,
    // own record): they cost every member of the room, so they get less.
    double changesPerSecond = 2.0;
    double changeBurst = 20.0;
    // Password checks: derivations waiting per address; failed checks (per
    // address, and per login ID) before further attempts wait, and how long:
    // the wait doubles with every further failure, up to the maximum.
    int kdfPerAddress = 2;
    int failuresBeforeBackoff = 5;
    Millis backoffStart{1000};
    Millis backoffMax{300000};
    Millis failureMemory{3600000};  // failures older than this are forgotten
    int dbWriteAttempts = 8;        // a locked database is tried this often (pauses 50 ms .. 2 s)
};

// Remote administration (server/admin.h).
struct AdminOptions {
    std::filesystem::path root;            // the administration folder; empty: "admin" in the data folder
    std::size_t uploadLimit = 1u << 20;    // bytes of one uploaded file (the frame allows a little more)
    std::size_t downloadLimit = 4u << 20;  // bytes of one file sent back
    std::size_t replyLimit = 256u << 10;   // bytes of one listing
    int maxPrograms = 16;                  // programs started and still running
    Millis stopGrace{5000};                // from the request to stop to killing the program
};

struct ServerOptions {
    std::uint32_t minimumVersion = protocol::makeVersion(1, 0);
    int kdfIterations = kDefaultKdfIterations;
    int kdfQueue = 64;
    Timing timing;
    Limits limits;
    AdminOptions admin;
    // Milliseconds on a steady clock; tests replace it. Empty: the system's.
    std::function<qint64()> clock;
};

}  // namespace club
