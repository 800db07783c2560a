#include "lobby/conditions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shared/protocol/wire.h"
#include "shared/records/proplist.h"
#include "shared/records/rank.h"

namespace lobby {

namespace {

std::string fullWidth(int n) {
    static const char* const kDigits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    std::string digits = std::to_string(n);
    std::string out;
    for (char d : digits) out += kDigits[d - '0'];
    return out;
}

std::vector<std::string> makeKomiItems() {
    std::vector<std::string> items;
    for (int i = 0; i < 42; ++i) {
        const int twice = i - kKomiNone;
        if (twice == 0) {
            items.push_back("なし");
            continue;
        }
        const int whole = std::abs(twice) / 2;
        const bool half = std::abs(twice) % 2 != 0;
        std::string text = whole > 0 ? fullWidth(whole) + "目" + (half ? "半" : "") : "半目";
        if (twice < 0) text = "逆コミ" + std::string(whole < 10 ? "  " : "") + text;
        items.push_back(text);
    }
    return items;
}

std::vector<std::string> makeTimeItems() {
    std::vector<std::string> items;
    for (int i = 0; i < 29; ++i) {
        const int minutes = 20 + 10 * i;
        const int hours = minutes / 60, rest = minutes % 60;
        std::string text;
        if (hours > 0) text = fullWidth(hours) + "時間";
        if (rest > 0) text += fullWidth(rest) + "分";
        items.push_back(text);
    }
    return items;
}

int clampIndex(long long value, std::size_t size) {
    return static_cast<int>(std::clamp<long long>(value, 0, static_cast<long long>(size) - 1));
}

long long numberOr(const records::PropertyList& list, std::string_view name, long long fallback) {
    std::string_view v = records::PropertyValueView(list, name);
    auto n = protocol::parseInt32(protocol::trimmed(v));
    return n ? *n : fallback;
}

}  // namespace

const std::vector<std::string>& goHandicapItems() {
    static const std::vector<std::string> items = {"なし", "２子", "３子", "４子", "５子", "６子", "７子", "８子", "９子"};
    return items;
}

const std::vector<std::string>& shogiHandicapItems() {
    static const std::vector<std::string> items = {"平手",   "香落ち",   "角落ち",   "飛車落ち",
                                                   "飛香落ち", "二枚落ち", "四枚落ち", "六枚落ち"};
    return items;
}

const std::vector<std::string>& komiItems() {
    static const std::vector<std::string> items = makeKomiItems();
    return items;
}

const std::vector<std::string>& boardSizeItems() {
    static const std::vector<std::string> items = {"9路", "13路", "19路"};
    return items;
}

const std::vector<std::string>& periodItems() {
    static const std::vector<std::string> items = {" 0 回", " 1 回", " 2 回", " 3 回", " 4 回", " 5 回", " 6 回"};
    return items;
}

const std::vector<std::string>& byoyomiItems() {
    static const std::vector<std::string> items = {" 30 秒", " 60 秒", " 90 秒", "120 秒"};
    return items;
}

const std::vector<std::string>& timeItems() {
    static const std::vector<std::string> items = makeTimeItems();
    return items;
}

std::string Conditions::firstLine() const {
    if (room == Room::Go) return strongerName;
    return handicap == 0 ? weakerName : strongerName;
}

std::string Conditions::secondLine() const {
    if (room == Room::Go) return weakerName;
    return handicap == 0 ? strongerName : weakerName;
}

Conditions proposeConditions(Room room, const Side& own, const Side& opponent) {
    Conditions c;
    c.room = room;
    const bool ownStronger = own.rating >= opponent.rating;
    const Side& stronger = ownStronger ? own : opponent;
    const Side& weaker = ownStronger ? opponent : own;
    c.strongerName = stronger.name;
    c.strongerRank = stronger.rankLabel;
    c.weakerName = weaker.name;
    c.weakerRank = weaker.rankLabel;
    int d = std::abs(own.rating - opponent.rating);
    if (room == Room::Shogi) {
        d = std::min(d, 150);
        if (d <= 9) c.handicap = 0;
        else if (d <= 29) c.handicap = 1;
        else if (d <= 49) c.handicap = 2;
        else if (d <= 69) c.handicap = 3;
        else if (d <= 89) c.handicap = 4;
        else if (d <= 129) c.handicap = 5;
        else c.handicap = 6;
    } else {
        d = std::min(d, 47);
        c.handicap = d < 12 ? 0 : d / 12;
        c.komi = kKomiNone + 11 - 2 * (d % 12);
        c.boardSize = 19;
    }
    return c;
}

std::string buildHeader(const Conditions& c) {
    using records::WriteProperty;
    const bool go = c.room == Room::Go;
    const bool small = go && c.boardSize != 19;
    std::string h = go ? ";FF[4]" : ";FF[0]";
    h += WriteProperty("PB", c.weakerName);
    h += WriteProperty("PW", c.strongerName);
    h += WriteProperty("BR", records::RankLabelToCode(c.weakerRank));
    h += WriteProperty("WR", records::RankLabelToCode(c.strongerRank));
    h += WriteProperty("BO", c.byoyomiSeconds());
    h += WriteProperty("WO", c.byoyomiSeconds());
    h += WriteProperty("OB", c.periods);
    h += WriteProperty("OW", c.periods);
    if (go) {
        h += WriteProperty("HA", small || c.handicap == 0 ? 0 : c.handicap + 1);
        h += WriteProperty("AP", c.firstLine() + " vs " + c.secondLine());
        h += WriteProperty("SZ", c.boardSize);
        h += WriteProperty("KM", small ? std::string("5.5") : records::FormatDecimal((c.komi - kKomiNone) / 2.0));
    } else {
        const auto& items = shogiHandicapItems();
        h += WriteProperty("HA", items[static_cast<std::size_t>(clampIndex(c.handicap, items.size()))]);
        h += WriteProperty("AP", c.strongerName + " vs " + c.weakerName);
    }
    h += WriteProperty("BL", c.timeSeconds());
    h += WriteProperty("WL", c.timeSeconds());
    h += WriteProperty("TM", c.timeSeconds());
    return h;
}

Conditions conditionsFromHeader(Room room, std::string_view header) {
    records::PropertyList list;
    records::TokenizePropertyList(header, list);
    Conditions c;
    c.room = room;
    c.strongerName = std::string(records::PropertyValueView(list, "PW"));
    c.weakerName = std::string(records::PropertyValueView(list, "PB"));
    c.strongerRank = records::RankCodeToLabel(records::PropertyValueView(list, "WR"), records::RankVariant::Lobby);
    c.weakerRank = records::RankCodeToLabel(records::PropertyValueView(list, "BR"), records::RankVariant::Lobby);
    if (room == Room::Go) {
        std::string_view size = records::PropertyValueView(list, "SZ");
        c.boardSize = size == "9" ? 9 : size == "13" ? 13 : 19;
        const long long ha = numberOr(list, "HA", 0);
        c.handicap = ha == 0 ? 0 : clampIndex(ha - 1, goHandicapItems().size());
        std::string km(records::PropertyValueView(list, "KM"));
        if (km.empty() || km == "NULL") km = "0.0";
        char* end = nullptr;
        double points = std::strtod(km.c_str(), &end);
        if (end == km.c_str() || !std::isfinite(points)) points = 0;
        c.komi = clampIndex(std::llround(points * 2) + kKomiNone, komiItems().size());
    } else {
        const auto& items = shogiHandicapItems();
        std::string_view ha = records::PropertyValueView(list, "HA");
        auto it = std::find(items.begin(), items.end(), ha);
        c.handicap = it == items.end() ? 0 : static_cast<int>(it - items.begin());
    }
    c.periods = clampIndex(numberOr(list, "OB", 5), periodItems().size());
    c.byoyomi = clampIndex((numberOr(list, "BO", 30) - 30) / 30, byoyomiItems().size());
    c.time = clampIndex((numberOr(list, "TM", 1200) - 1200) / 600, timeItems().size());
    return c;
}

std::string gameTopic(std::int32_t a, std::int32_t b, int counter) {
    return "IGO" + std::to_string(std::max(a, b)) + "_" + std::to_string(std::min(a, b)) + std::to_string(counter);
}

}  // namespace lobby
