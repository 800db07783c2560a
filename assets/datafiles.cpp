/*
 * Supplies the contents of the three text data files as UTF-8 lines; the writers turn them into
 * the bytes on disk. Both phrase files share one layout, built by phraseTree. Each heading stands
 * on its own line, followed by its phrases indented with one tab, in the order given.
 */
#include "assets/datafiles.h"

#include <initializer_list>
#include <utility>

namespace assetgen {
namespace {

using Group = std::pair<const char*, std::initializer_list<const char*>>;

// Flattens the groups in order. A group with no phrases yields just its heading line. For example,
// {"A", {"x", "y"}} gives "A", "\tx", "\ty".
std::vector<std::string> phraseTree(std::initializer_list<Group> groups) {
    std::vector<std::string> lines;
    for (const Group& group : groups) {
        lines.emplace_back(group.first);
        for (const char* phrase : group.second) lines.push_back(std::string("\t") + phrase);
    }
    return lines;
}

}  // namespace

// The blank line separates the two sections. Keys with nothing after '=' are written as they
// stand, with an empty value.
std::vector<std::string> settingsLines() {
    return {
        "[server]",
        "login=127.0.0.1:17900",
        "igo1=127.0.0.1:17901",
        "darido1=127.0.0.1:17902",
        "help=",
        "mail=",
        "",
        "[wind]",
        "windowmax=1",
    };
}

std::vector<std::string> goPhraseLines() {
    return phraseTree({
        {"挨拶", {"こんにちは", "こんばんは", "よろしくお願いします", "ありがとうございました",
                  "お疲れさまでした", "お先に失礼します", "またよろしくお願いします"}},
        {"対局", {"お願いします", "一局いかがですか", "もう一局いかがですか", "置碁でお願いします",
                  "互先でお願いします", "少々お待ちください", "負けました", "ありません",
                  "持碁ですね", "終局でよろしいですか", "死に石の確認をお願いします",
                  "時間が厳しいです"}},
        {"検討", {"検討しましょうか", "ここはどうでしたか", "この手が敗着でした",
                  "良い手でしたね", "勉強になりました", "並べ直してみます"}},
        {"雑談", {"お見事です", "すみません、落ちます", "ちょっと離席します",
                  "ただいま戻りました", "また遊びましょう"}},
    });
}

std::vector<std::string> shogiPhraseLines() {
    return phraseTree({
        {"挨拶", {"こんにちは", "こんばんは", "よろしくお願いします", "ありがとうございました",
                  "お疲れさまでした", "お先に失礼します", "またよろしくお願いします"}},
        {"対局", {"お願いします", "一局いかがですか", "もう一局いかがですか", "平手でお願いします",
                  "駒落ちでお願いします", "少々お待ちください", "参りました", "負けました",
                  "千日手ですね", "持将棋でよろしいですか", "時間が厳しいです"}},
        {"検討", {"感想戦しましょうか", "ここはどうでしたか", "この手が敗着でした",
                  "好手でしたね", "勉強になりました", "詰みがありましたね"}},
        {"雑談", {"すみません、落ちます", "ちょっと離席します", "ただいま戻りました",
                  "また指しましょう"}},
    });
}

}  // namespace assetgen
