/*
 * Keeps member names in a number-to-name map and marks it dirty only when a name is new or
 * different, so flush writes the file only after a change. flush first merges names already in the
 * file that memory lacks, then sorts by number and writes the whole [person] section in one
 * atomic, owner-only write. name reads the file only when memory has no entry and the folder check
 * passes. remove deletes the file and empties memory, leaving nothing to flush.
 */
#include "lobby/namecache.h"

#include <algorithm>
#include <vector>

#include "shared/files/atomicfile.h"
#include "shared/protocol/wire.h"
#include "shared/text/sjis.h"

#include "shared/settings/inifile.h"
#include "shared/settings/settings.h"

namespace lobby {

namespace {
constexpr const char* kSection = "person";
}

void NameCache::put(std::int32_t number, std::string_view name) {
    // try_emplace leaves an existing entry untouched, so putting the same name twice never sets
    // dirty_.
    auto [it, inserted] = names_.try_emplace(number, name);
    if (!inserted) {
        if (it->second == name) return;
        it->second = name;
    }
    dirty_ = true;
}

bool NameCache::flush() {
    if (!dirty_) return true;
    if (!files::privateFolder(file_.parent_path())) return false;
    // Names written earlier by another run of the lobby are kept.
    settings::IniFile old = settings::IniFile::load(file_);
    for (const std::string& key : old.keys(kSection)) {
        auto n = protocol::parseInt32(key);
        if (n && !names_.count(*n)) names_.emplace(*n, old.readString(kSection, key, ""));
    }
    std::vector<std::pair<std::int32_t, const std::string*>> sorted;
    sorted.reserve(names_.size());
    for (const auto& [number, name] : names_) sorted.emplace_back(number, &name);
    // Pairs sort by member number first, e.g. 12 before 305, so the file comes out in number
    // order.
    std::sort(sorted.begin(), sorted.end());
    // The section is written in one pass rather than one key search per member.
    std::string text = "[person]\r\n";
    for (const auto& [number, name] : sorted) {
        text += std::to_string(number);
        text += '=';
        // A line break inside a name becomes a space, so a name can never start a new key line.
        for (char c : *name) text += (c == '\r' || c == '\n') ? ' ' : c;
        text += "\r\n";
    }
    bool ok = files::writeAtomically(file_, sjis::fromUtf8(text), files::FileAccess::OwnerOnly) ==
              files::WriteStatus::Ok;
    if (ok) dirty_ = false;
    return ok;
}

std::optional<std::string> NameCache::name(std::int32_t number) const {
    auto it = names_.find(number);
    if (it != names_.end()) return it->second;
    if (!files::privateFolder(file_.parent_path())) return std::nullopt;
    return settings::cachedName(file_, number);
}

void NameCache::remove() {
    settings::removeNameCache(file_);
    names_.clear();
    dirty_ = false;
}

}  // namespace lobby
