#pragma once
// The floor that clubload compares clubd with: a bare fan-out server on one
// epoll set. It speaks just enough of the club's protocol for clubload's
// simulated lobbies (guest registration, the room login, the member list,
// chat, whispers, status, leaving) and checks nothing: every frame is encoded
// once, each member gets the frames of one turn of its loop in one write
// straight from them, and only what a socket does not take is copied.
namespace club {

// Serves the addresses of [server] login, igo1 and darido1 of `iniFile`
// (port 0: any free port) until SIGTERM; prints one line per address as clubd does.
int runFanOutFloor(const char* iniFile);

}  // namespace club
