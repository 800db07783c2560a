#pragma once
// The lobby's side of the link to its board programs, as the room session sees
// it: start a board program on a topic, send it command texts, ask it to close,
// and hear what it sends and when it goes away. Payloads are Shift-JIS bytes.
// The real link and the doubles of the tests implement it.
#include <functional>
#include <string>

namespace lobby {

class BoardLink {
public:
    virtual ~BoardLink() = default;

    // Starts `program` for `topic` and opens the conversation. False when the
    // program is missing or did not answer in time.
    virtual bool launch(const std::string& program, const std::string& topic) = 0;
    // Sends one payload; an unknown topic is ignored.
    virtual void send(const std::string& topic, const std::string& payload) = 0;
    // Asks the board program of `topic` to close; an unknown topic is ignored.
    virtual void closeTopic(const std::string& topic) = 0;
    // Tells every board program that the lobby is going away.
    virtual void closeAll() = 0;

    // A payload from the board program of a topic.
    std::function<void(const std::string& topic, const std::string& payload)> onRecv;
    // The board program of a topic has gone: 0 when it closed its side, -1 when
    // a payload could not be delivered because it no longer runs.
    std::function<void(const std::string& topic, int noo)> onDisconnect;
};

}  // namespace lobby
