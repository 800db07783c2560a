#pragma once
// Where the link lives on this machine and how its pieces are named. Internal
// to the link (the tests and the test board use it too).
//
// Every board program has one endpoint, a listening Unix-domain socket named
// after its process id in a per-user folder that only its owner can enter.
// A payload travels in a POSIX shared-memory section whose name starts with a
// per-user prefix and the board's process id, followed by the section name of
// the protocol: topic + number (lobby to board) or topic + "C" + number (board
// to lobby).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace boardlink::detail {

// Topics are at most 64 characters of letters, digits, "_", "-" and "."
// (not starting with "."): they become part of section names, and a topic comes
// from the peer or from the server, so anything else is refused.
constexpr std::size_t kMaxTopicLength = 64;
bool validTopic(std::string_view topic);

// A payload is at most 16 MiB.
constexpr std::size_t kMaxPayload = std::size_t{16} * 1024 * 1024;

// The environment variable that moves the folder (tests give each run its own).
constexpr const char* kFolderVariable = "SUIBAN_LINK_DIR";

// The folder of the endpoints: $SUIBAN_LINK_DIR, else $XDG_RUNTIME_DIR/suiban-link,
// else /tmp/suiban-link-<uid>. Created with mode 0700; an existing folder must be
// a real directory of this user and is made 0700. Empty when it cannot be used.
std::string linkFolder();

// The endpoint of the board program with this process id.
std::string endpointPath(const std::string& folder, pid_t pid);
// The name the endpoint is bound to before it appears under endpointPath.
std::string endpointTempPath(const std::string& folder, pid_t pid);

// "/suiban-<uid>-<folder hash>-": the start of every section name of this user
// and folder. Lobby and board share the folder, so they share the prefix.
std::string sectionPrefix(const std::string& folder);

// The full shared-memory name of a section of the conversation with the board
// `boardPid`. `part` is the protocol's section name (see below).
std::string sectionName(const std::string& prefix, pid_t boardPid, std::string_view part);
// topic + number: a payload from the lobby.
std::string lobbySectionPart(std::string_view topic, std::uint16_t number);
// topic + "C" + number: a payload from the board.
std::string boardSectionPart(std::string_view topic, std::uint16_t number);

}  // namespace boardlink::detail
