#pragma once
// Remote administration for the club's administrators (frames 1 to 6 of the
// room connection): list the machine's processes, list a folder or fetch a
// file, start and stop a program, put and delete a file.
//
// Everything an administrator names is taken inside one administration folder
// that the server owner chooses: a path that leaves it ("..", an absolute
// path, a symbolic link pointing out) is refused with a reply saying why.
// Programs start only from its "bin" folder, directly (an argument list, never
// a shell); only programs started that way can be stopped. Every request, from
// an administrator or not, is written to the log with the member and the result.
#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/options.h"
#include "shared/protocol/memberrecord.h"
#include "server/store.h"

class QProcess;

namespace club {

// The name under which the lobby shows the administrator's tools. It grants
// nothing here (administrators carry a flag in the database), but no guest may
// register under it.
using protocol::kAdministratorName;

// The administration folder's folder of programs that may be started.
inline constexpr const char* kAdminBinFolder = "bin";

enum class AdminPathStatus {
    Ok,
    Absolute,      // "/x", "\x", "C:\x", "\\host\x"
    Parent,        // a ".." part
    BadCharacter,  // a control character
    LeavesRoot,    // a symbolic link on the way points outside the folder
};

struct AdminPath {
    AdminPathStatus status = AdminPathStatus::Ok;
    std::filesystem::path path;      // inside the root, as named (links not followed)
    std::filesystem::path resolved;  // with every symbolic link followed
    std::string shown;               // the relative path with "/" for replies
};

// Resolves a path the administrator typed ("\" and "/" both separate; an empty
// text is the folder itself) inside `root`, which must be canonical.
AdminPath resolveAdminPath(const std::filesystem::path& root, std::string_view text);

// Why a path was refused, as the reply says it.
std::string describe(AdminPathStatus status);

class AdminService : public QObject {
public:
    // Sends one frame back to the administrator who asked; called during
    // handle() or later (when a program has started).
    using Reply = std::function<void(const QByteArray& frame)>;
    using LogSink = std::function<void(const std::string& line)>;

    explicit AdminService(AdminOptions options, QObject* parent = nullptr);
    // Programs still running that this service started end with it.
    ~AdminService() override;

    // Creates the folder and its "bin" (owner only) when missing.
    bool prepare(std::string* error);
    const std::filesystem::path& root() const { return root_; }

    // A frame of type 1 to 6 from an administrator.
    void handle(const Member& member, std::uint8_t type, const std::string& payload, Reply reply);
    // A frame of type 1 to 6 from anybody else: logged, nothing is done.
    void refuse(const Member& member, std::uint8_t type);

    // Log lines go to standard error unless a sink is set (tests).
    void setLog(LogSink sink) { log_ = std::move(sink); }
    std::size_t runningPrograms() const { return programs_.size(); }

private:
    struct Program {
        QProcess* process = nullptr;
        std::filesystem::path file;  // canonical
        std::string shown;
        std::int32_t member = 0;
    };

    void listProcesses(const Member& m, const Reply& reply);
    void listFolder(const Member& m, const std::string& text, const Reply& reply);
    void startProgram(const Member& m, const std::string& text, const Reply& reply);
    void stopProgram(const Member& m, const std::string& text, const Reply& reply);
    void putFile(const Member& m, const std::string& payload, const Reply& reply);
    void deleteFile(const Member& m, const std::string& text, const Reply& reply);

    // Replies with a text (type 1 or 2) and logs the result.
    void answer(const Member& m, std::uint8_t type, const std::string& request, const std::string& result,
                const Reply& reply);
    void log(const Member& m, std::uint8_t type, const std::string& request, const std::string& result);
    bool insideBin(const std::filesystem::path& resolved) const;
    void forget(QProcess* process);

    AdminOptions options_;
    std::filesystem::path root_;  // canonical once prepared
    std::filesystem::path bin_;
    LogSink log_;
    std::vector<Program> programs_;
};

}  // namespace club
