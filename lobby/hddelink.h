#pragma once
// The lobby's link to its board programs over the real transport.
#include <memory>

#include "lobby/boardlink.h"
#include "shared/link/hdde.h"

namespace lobby {

class HddeBoardLink : public BoardLink {
public:
    HddeBoardLink();
    ~HddeBoardLink() override;

    bool launch(const std::string& program, const std::string& topic) override;
    void send(const std::string& topic, const std::string& payload) override;
    void closeTopic(const std::string& topic) override;
    void closeAll() override;

    boardlink::THDDEServer& server() { return server_; }

private:
    boardlink::THDDEServer server_;
};

}  // namespace lobby
