/*
 * Carries out administration requests from members against one folder tree: each request is
 * decoded, its path is confined to the canonical root, the work is done, a line is logged and a
 * text reply goes back through the caller's callback. prepare must succeed before handle, because
 * root_ and bin_ stay empty until then. Started programs stay in programs_ from before start until
 * forget removes them on failure or exit, and the destructor kills any left. Process requests
 * answer with one reply frame type and file requests with the other.
 */
#include "server/admin.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "shared/protocol/frames.h"
#include "shared/settings/filestore.h"

namespace club {

namespace fs = std::filesystem;

namespace {

// Whether `p` is `base` or lies below it (both canonical).
bool within(const fs::path& base, const fs::path& p) {
    // Compares whole components, so /srv/admin/bin/x is within /srv/admin but /srv/adminx is not;
    // p may have extra components below base.
    auto b = base.begin(), e = base.end();
    auto i = p.begin(), pe = p.end();
    for (; b != e; ++b, ++i) {
        // A trailing separator of the base ends in an empty part.
        if (b->empty()) continue;
        // Running out of p's components first means p is shorter than base and lies above it.
        if (i == pe || *i != *b) return false;
    }
    return true;
}

// Only spaces and tabs are stripped, not other whitespace.
std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// A text as one line of the log: control characters cannot start a line of
// their own.
std::string loggable(std::string_view s) {
    std::string out;
    // Bytes below 0x20 and DEL become '?', while bytes from 0x80 up are kept, so UTF-8 names stay
    // readable.
    for (char c : s) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    return out;
}

QByteArray textFrame(std::uint8_t type, const std::string& text) {
    return QByteArray::fromStdString(protocol::encode(protocol::AdminReply{type, text}));
}

// The number stays exact, with a unit word appended and no rounding to larger units.
std::string bytesText(std::uintmax_t n) { return std::to_string(n) + " バイト"; }

// Used only for log lines; unknown types log as "?".
const char* typeName(std::uint8_t type) {
    switch (type) {
    case protocol::to_server::kAdminProcesses: return "processes";
    case protocol::to_server::kAdminFiles: return "files";
    case protocol::to_server::kAdminStart: return "start";
    case protocol::to_server::kAdminStop: return "stop";
    case protocol::to_server::kAdminPutFile: return "put file";
    case protocol::to_server::kAdminDelete: return "delete";
    default: return "?";
    }
}

// Process-related replies use the first admin reply type and file-related replies the second;
// answer picks between them.
constexpr std::uint8_t kProcessReply = protocol::from_server::kAdminReply1;
constexpr std::uint8_t kFileReply = protocol::from_server::kAdminReply2;

}  // namespace

// Ok maps to an empty text; the other texts are shown to the requesting member after a refusal
// prefix.
std::string describe(AdminPathStatus status) {
    switch (status) {
    case AdminPathStatus::Ok: return "";
    case AdminPathStatus::Absolute: return "絶対パスは使えません（管理フォルダからの相対パスで指定してください）";
    case AdminPathStatus::Parent: return "「..」は使えません（管理フォルダの外を指します）";
    case AdminPathStatus::BadCharacter: return "制御文字を含むパスは使えません";
    case AdminPathStatus::LeavesRoot: return "シンボリックリンクが管理フォルダの外を指しています";
    }
    return "";
}

// Trims, rejects control characters, rejects absolute forms, then splits on both separators,
// skipping empty and "." parts and rejecting "..". For example, "a\.\b/" gives the parts a, ., b
// and an empty one, so path becomes root/a/b and shown becomes a/b.
AdminPath resolveAdminPath(const fs::path& root, std::string_view text) {
    AdminPath out;
    const std::string t = trimmed(text);
    for (char c : t) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out.status = AdminPathStatus::BadCharacter;
            return out;
        }
    }
    // A drive letter such as "C:" counts as absolute even with no separator after it.
    const bool drive = t.size() >= 2 && t[1] == ':' &&
                       ((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z'));
    if (!t.empty() && (t.front() == '/' || t.front() == '\\' || drive)) {
        out.status = AdminPathStatus::Absolute;
        return out;
    }
    out.path = root;
    std::size_t i = 0;
    // Using <= lets the text after the last separator become a part; an empty text runs once with
    // an empty part, and i = j + 1 passes the size to end the loop.
    while (i <= t.size()) {
        std::size_t j = t.find_first_of("\\/", i);
        if (j == std::string::npos) j = t.size();
        std::string part = t.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            out.status = AdminPathStatus::Parent;
            return out;
        }
        out.path /= part;
        out.shown += (out.shown.empty() ? "" : "/") + part;
    }
    // An empty result names the root itself, shown as ".".
    if (out.shown.empty()) out.shown = ".";
    // Every symbolic link on the way is followed; where they lead must still
    // be inside the folder.
    std::error_code ec;
    // weakly_canonical follows links in the part that exists and keeps a missing tail as written,
    // so a file still to be created resolves too.
    out.resolved = fs::weakly_canonical(out.path, ec);
    // A canonicalisation error is treated like an escape; path and shown keep their values while
    // resolved is emptied.
    if (ec || !within(root, out.resolved)) {
        out.status = AdminPathStatus::LeavesRoot;
        out.resolved.clear();
    }
    return out;
}

// Only stores the options; root_ and bin_ are set later by prepare.
AdminService::AdminService(AdminOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

// Disconnecting first keeps the finished handler from calling forget and erasing from programs_
// during this loop; each process gets up to 2000 ms to end after kill.
AdminService::~AdminService() {
    for (Program& p : programs_) {
        QObject::disconnect(p.process, nullptr, this, nullptr);
        p.process->kill();
        p.process->waitForFinished(2000);
        delete p.process;
    }
}

// Creates a missing root and bin, then canonicalises both; a bin that resolves outside the root,
// for example through a link, fails preparation.
bool AdminService::prepare(std::string* error) {
    std::error_code ec;
    // Folders made here are the owner's alone; existing ones keep their modes.
    for (const fs::path& folder : {options_.root, options_.root / kAdminBinFolder}) {
        // With an error from exists, the folder counts as missing and creation is attempted.
        if (fs::exists(folder, ec)) continue;
        fs::create_directories(folder, ec);
        if (ec) {
            if (error) *error = "cannot create the administration folder " + folder.string() + ": " + ec.message();
            return false;
        }
        // A failure to set the mode is ignored; the folder stays usable.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    root_ = fs::canonical(options_.root, ec);
    if (ec) {
        if (error) *error = "the administration folder " + options_.root.string() + ": " + ec.message();
        return false;
    }
    bin_ = fs::canonical(root_ / kAdminBinFolder, ec);
    if (ec || !within(root_, bin_)) {
        if (error) *error = "the administration folder's bin must be a folder inside it";
        return false;
    }
    return true;
}

void AdminService::log(const Member& m, std::uint8_t type, const std::string& request, const std::string& result) {
    // snprintf cuts the head at 159 bytes, and the login id is sanitised like the request and
    // result.
    char head[160];
    std::snprintf(head, sizeof head, "clubd: admin: member %d (%s) %s", m.number, loggable(m.loginId).c_str(),
                  typeName(type));
    std::string line = std::string(head) + " \"" + loggable(request) + "\": " + loggable(result);
    // A set log sink receives the line in place of stderr.
    if (log_) {
        log_(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void AdminService::answer(const Member& m, std::uint8_t type, const std::string& request, const std::string& result,
                          const Reply& reply) {
    log(m, type, request, result);
    // Processes, start and stop use the process reply type; files, put, delete and any other type
    // use the file reply type.
    std::uint8_t replyType = type == protocol::to_server::kAdminProcesses || type == protocol::to_server::kAdminStart ||
                                     type == protocol::to_server::kAdminStop
                                 ? kProcessReply
                                 : kFileReply;
    reply(textFrame(replyType, result));
}

// Only logs; no reply frame is sent to the member.
void AdminService::refuse(const Member& m, std::uint8_t type) {
    log(m, type, "", "refused: the member is not an administrator; nothing done");
}

// True only strictly below bin_; bin_ itself and an empty path from a failed resolution are not
// inside.
bool AdminService::insideBin(const fs::path& resolved) const {
    return !resolved.empty() && within(bin_, resolved) && resolved != bin_;
}

void AdminService::handle(const Member& m, std::uint8_t type, const std::string& payload, Reply reply) {
    using namespace protocol::to_server;
    // Uploads carry their own payload format, so they are decoded apart from the text requests.
    if (type == kAdminPutFile) return putFile(m, payload, reply);
    protocol::AdminRequest request;
    if (!protocol::decode(protocol::FrameView{type, payload}, request)) {
        return answer(m, type, "", "要求の形式が正しくありません", reply);
    }
    switch (type) {
    case kAdminProcesses: return listProcesses(m, reply);
    case kAdminFiles: return listFolder(m, request.text, reply);
    case kAdminStart: return startProgram(m, request.text, reply);
    case kAdminStop: return stopProgram(m, request.text, reply);
    case kAdminDelete: return deleteFile(m, request.text, reply);
    // A type that decodes but has no case here gets neither a reply nor a log line.
    default: return;
    }
}

// Each all-digit entry in /proc is a pid whose comm file's first line is its name; the map sorts
// the list by pid.
void AdminService::listProcesses(const Member& m, const Reply& reply) {
    std::map<long, std::string> processes;
    std::error_code ec;
    // When /proc cannot be opened, the error leaves an end iterator and the list is empty.
    for (const auto& entry : fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        if (!std::getline(comm, command)) continue;  // gone meanwhile
        // Names pass through loggable, so a control character in a process name cannot break the
        // reply lines.
        processes.emplace(std::stol(name), loggable(command));
    }
    std::string text = "    PID  名前\r\n";
    for (const auto& [pid, command] : processes) {
        char line[64];
        std::snprintf(line, sizeof line, "%7ld  ", pid);
        std::string add = line + command + "\r\n";
        // The check comes before appending: with a limit of 100, text at 90 and a 15-byte line,
        // the omission marker is added instead and the loop stops.
        if (text.size() + add.size() > options_.replyLimit) {
            text += "（以下省略）\r\n";
            break;
        }
        text += add;
    }
    // The logged count covers every process found, including those left out of the reply.
    log(m, protocol::to_server::kAdminProcesses, "", std::to_string(processes.size()) + " processes listed");
    reply(textFrame(kProcessReply, text));
}

void AdminService::listFolder(const Member& m, const std::string& text, const Reply& reply) {
    constexpr std::uint8_t type = protocol::to_server::kAdminFiles;
    AdminPath p = resolveAdminPath(root_, text);
    if (p.status != AdminPathStatus::Ok) return answer(m, type, text, "拒否: " + describe(p.status), reply);
    std::error_code ec;
    // status follows links; resolved is already canonical and inside the root.
    fs::file_status st = fs::status(p.resolved, ec);
    if (ec || !fs::exists(st)) return answer(m, type, text, "見つかりません: " + p.shown, reply);

    if (fs::is_regular_file(st)) {
        std::uintmax_t size = fs::file_size(p.resolved, ec);
        // A size that cannot be read gets the same too-large refusal.
        if (ec || size > options_.downloadLimit) {
            return answer(m, type, text,
                          "大きすぎるため送れません: " + p.shown + "（上限 " + bytesText(options_.downloadLimit) + "）",
                          reply);
        }
        std::ifstream in(p.resolved, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        // A file that cannot be opened leaves the stream failed without eof and is reported as
        // unreadable.
        if (!in.good() && !in.eof()) return answer(m, type, text, "読み込めません: " + p.shown, reply);
        // Two frames go out: the text answer first, then the file content.
        answer(m, type, text, "送ります: " + p.shown + "（" + bytesText(content.size()) + "）", reply);
        reply(QByteArray::fromStdString(protocol::encode(protocol::ServerFile{std::move(content)})));
        return;
    }
    if (!fs::is_directory(st)) return answer(m, type, text, "ファイルでもフォルダでもありません: " + p.shown, reply);

    std::map<std::string, std::string> lines;
    for (const auto& entry : fs::directory_iterator(p.resolved, fs::directory_options::skip_permission_denied, ec)) {
        std::error_code e2;
        // symlink_status keeps links unfollowed, so they are listed as links and not as their
        // targets.
        fs::file_status ls = entry.symlink_status(e2);
        std::string kind;
        if (fs::is_symlink(ls)) {
            kind = "<LNK>";
        } else if (fs::is_directory(ls)) {
            kind = "<DIR>";
        } else if (fs::is_regular_file(ls)) {
            kind = std::to_string(entry.file_size(e2));
        } else {
            kind = "<他>";
        }
        char column[32];
        // The kind is right-aligned in 12 columns before the name.
        std::snprintf(column, sizeof column, "%12s  ", kind.c_str());
        std::string name = loggable(entry.path().filename().string());
        // The map sorts by sanitised name; a second name that sanitises to the same text is
        // dropped, because emplace keeps the first.
        lines.emplace(name, column + name);
    }
    std::string reply_text = "フォルダ " + p.shown + "\r\n";
    std::size_t listed = 0;
    for (const auto& [name, line] : lines) {
        // The 2 covers the CRLF added after the line.
        if (reply_text.size() + line.size() + 2 > options_.replyLimit) {
            reply_text += "（以下省略）\r\n";
            break;
        }
        reply_text += line + "\r\n";
        ++listed;
    }
    log(m, type, text, std::to_string(listed) + " entries listed");
    reply(textFrame(kFileReply, reply_text));
}

// A program must be a regular file strictly below bin after links are followed, have at least one
// execute bit, and fit under maxPrograms.
void AdminService::startProgram(const Member& m, const std::string& text, const Reply& reply) {
    constexpr std::uint8_t type = protocol::to_server::kAdminStart;
    if (trimmed(text).empty()) return answer(m, type, text, "拒否: 起動するプログラムを指定してください", reply);
    AdminPath p = resolveAdminPath(root_, text);
    if (p.status != AdminPathStatus::Ok) return answer(m, type, text, "拒否: " + describe(p.status), reply);
    if (!insideBin(p.resolved)) {
        return answer(m, type, text, "拒否: 起動できるのは管理フォルダの bin にあるプログラムだけです: " + p.shown,
                      reply);
    }
    std::error_code ec;
    fs::file_status st = fs::status(p.resolved, ec);
    if (ec || !fs::is_regular_file(st)) return answer(m, type, text, "見つかりません: " + p.shown, reply);
    if ((st.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) == fs::perms::none)
        return answer(m, type, text, "拒否: 実行できるファイルではありません: " + p.shown, reply);
    // The count includes programs still starting, because entries leave only through forget.
    if (static_cast<int>(programs_.size()) >= options_.maxPrograms)
        return answer(m, type, text, "拒否: 起動中のプログラムが多すぎます", reply);

    // Directly, with an (empty) argument list: no shell ever sees the path.
    auto* process = new QProcess;
    process->setProgram(QString::fromStdString(p.resolved.string()));
    process->setArguments({});
    process->setWorkingDirectory(QString::fromStdString(root_.string()));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Registered before start, so stop and the destructor already see a program that has not yet
    // signalled started.
    programs_.push_back(Program{process, p.resolved, p.shown, m.number});
    // Copies are captured, because the request's Member and path object are gone by the time the
    // signals fire.
    const Member member = m;
    const std::string shown = p.shown;
    // The success answer waits until the process actually runs, so it is sent after this call
    // returns.
    connect(process, &QProcess::started, this, [this, member, text, shown, process, reply]() {
        answer(member, type, text, "起動しました: " + shown + "（pid " + std::to_string(process->processId()) + "）",
               reply);
    });
    // Only a failure to start is answered and forgotten here; a process that did run is removed by
    // the finished handler.
    connect(process, &QProcess::errorOccurred, this, [this, member, text, shown, process, reply](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        answer(member, type, text, "起動できません: " + shown + "（" + process->errorString().toStdString() + "）", reply);
        forget(process);
    });
    // The exit is only logged; the reply callback is not captured, so the member gets no frame.
    connect(process, &QProcess::finished, this, [this, member, shown, process](int code, QProcess::ExitStatus status) {
        log(member, type, shown,
            status == QProcess::NormalExit ? "program ended with status " + std::to_string(code) : "program was killed");
        forget(process);
    });
    process->start();
}

// Every tracked running program with the same resolved file is asked to terminate, and each gets a
// kill after stopGrace milliseconds.
void AdminService::stopProgram(const Member& m, const std::string& text, const Reply& reply) {
    constexpr std::uint8_t type = protocol::to_server::kAdminStop;
    if (trimmed(text).empty()) return answer(m, type, text, "拒否: 終了するプログラムを指定してください", reply);
    AdminPath p = resolveAdminPath(root_, text);
    if (p.status != AdminPathStatus::Ok) return answer(m, type, text, "拒否: " + describe(p.status), reply);
    std::string pids;
    for (Program& program : programs_) {
        // Only programs started by this service match, so no bin check is needed here.
        if (program.file != p.resolved || program.process->state() == QProcess::NotRunning) continue;
        QProcess* process = program.process;
        pids += (pids.empty() ? "" : ", ") + std::to_string(process->processId());
        process->terminate();
        // A program that does not end when asked is ended.
        QTimer::singleShot(options_.stopGrace, process, [process]() { process->kill(); });
    }
    if (pids.empty()) {
        return answer(m, type, text, "拒否: このサーバーが起動して動いているプログラムではありません: " + p.shown,
                      reply);
    }
    answer(m, type, text, "終了を指示しました: " + p.shown + "（pid " + pids + "）", reply);
}

// An unknown process is ignored, so a second call for the same process does nothing.
void AdminService::forget(QProcess* process) {
    auto it = std::find_if(programs_.begin(), programs_.end(), [&](const Program& p) { return p.process == process; });
    if (it == programs_.end()) return;
    programs_.erase(it);
    QObject::disconnect(process, nullptr, this, nullptr);
    // deleteLater and not delete, because this runs inside that process's own signal.
    process->deleteLater();
}

// The logged request is the path and byte count, never the content; the size limit is checked
// before any path work.
void AdminService::putFile(const Member& m, const std::string& payload, const Reply& reply) {
    constexpr std::uint8_t type = protocol::to_server::kAdminPutFile;
    protocol::AdminPutFile put;
    if (!protocol::decode(protocol::FrameView{type, payload}, put))
        return answer(m, type, "", "拒否: 要求の形式が正しくありません", reply);
    const std::string request = put.path + " (" + std::to_string(put.content.size()) + " bytes)";
    if (put.content.size() > options_.uploadLimit) {
        return answer(m, type, request,
                      "拒否: ファイルが大きすぎます（" + bytesText(put.content.size()) + "、上限 " +
                          bytesText(options_.uploadLimit) + "）",
                      reply);
    }
    AdminPath p = resolveAdminPath(root_, put.path);
    if (p.status != AdminPathStatus::Ok) return answer(m, type, request, "拒否: " + describe(p.status), reply);
    // An empty or "." path resolves to the root and has no file name.
    if (p.resolved == root_) return answer(m, type, request, "拒否: ファイル名がありません", reply);
    if (insideBin(p.resolved) || p.resolved == bin_)
        return answer(m, type, request, "拒否: bin にはファイルを置けません（プログラムはサーバーの管理者が置きます）",
                      reply);
    std::error_code ec;
    // Parent folders are never created: "new/a.txt" without a folder named new is refused.
    if (!fs::is_directory(p.resolved.parent_path(), ec))
        return answer(m, type, request, "拒否: フォルダがありません: " + p.shown, reply);
    if (fs::is_directory(p.resolved, ec))
        return answer(m, type, request, "拒否: 同じ名前のフォルダがあります: " + p.shown, reply);
    // Written beside the target and renamed over it: never half a file. The
    // file is the owner's alone and never executable.
    switch (settings::writeFileAtomically(p.resolved, put.content, settings::FileAccess::OwnerOnly)) {
    case settings::WriteStatus::Ok: break;
    case settings::WriteStatus::ReadOnly:
        return answer(m, type, request, "拒否: 書き込みが禁止されています: " + p.shown, reply);
    case settings::WriteStatus::WriteError:
        return answer(m, type, request, "書き込めませんでした: " + p.shown, reply);
    }
    answer(m, type, request, "保存しました: " + p.shown + "（" + bytesText(put.content.size()) + "）", reply);
}

void AdminService::deleteFile(const Member& m, const std::string& text, const Reply& reply) {
    constexpr std::uint8_t type = protocol::to_server::kAdminDelete;
    // The bin check uses the resolved target, while the checks below use the unresolved path so
    // that a link is judged as itself.
    if (trimmed(text).empty()) return answer(m, type, text, "拒否: 削除するファイルを指定してください", reply);
    AdminPath p = resolveAdminPath(root_, text);
    if (p.status != AdminPathStatus::Ok) return answer(m, type, text, "拒否: " + describe(p.status), reply);
    if (insideBin(p.resolved)) return answer(m, type, text, "拒否: bin のファイルは削除できません", reply);
    std::error_code ec;
    fs::file_status ls = fs::symlink_status(p.path, ec);
    if (ec || !fs::exists(ls)) return answer(m, type, text, "見つかりません: " + p.shown, reply);
    if (fs::is_symlink(ls)) return answer(m, type, text, "拒否: シンボリックリンクは削除できません: " + p.shown, reply);
    if (!fs::is_regular_file(ls)) return answer(m, type, text, "拒否: 普通のファイルではありません: " + p.shown, reply);
    // remove reports false when nothing was there to remove, for example when the file vanished
    // meanwhile.
    if (!fs::remove(p.path, ec) || ec) return answer(m, type, text, "削除できませんでした: " + p.shown, reply);
    answer(m, type, text, "削除しました: " + p.shown, reply);
}

}  // namespace club
