/*
 * Holds an ordered tree of phrase entries and converts it to and from tab-indented text.
 * PhraseTree keeps each node in nodes_ at index id - 1, with its parent, ordered child ids, depth
 * in level and a display kind in picture; roots_ orders the top level. readPhrases builds the tree
 * from indentation, writePhrases emits it depth-first, and the load and save helpers convert
 * between Shift-JIS and UTF-8. The editing helpers treat picture 0 as a heading.
 */
#include "shared/settings/phrases.h"

#include <algorithm>

#include "shared/text/sjis.h"

namespace settings {

namespace {

const std::vector<NodeId> kNoChildren;

// writePhrases encodes the level as leading tabs, one node per line, so a leading blank would read
// back as one level deeper and a line break would split the node.
std::string cleanText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    std::size_t lead = 0;
    while (lead < out.size() && (out[lead] == '\t' || out[lead] == ' ')) ++lead;
    out.erase(0, lead);
    return out;
}

}  // namespace

const PhraseNode* PhraseTree::node(NodeId id) const {
    // A removed node's slot stays in nodes_, so later ids are not shifted, and new ids keep
    // growing until clear.
    if (id == kNoNode || id > nodes_.size()) return nullptr;
    const PhraseNode& n = nodes_[id - 1];
    return n.id == kNoNode ? nullptr : &n;
}

PhraseNode* PhraseTree::mutableNode(NodeId id) {
    return const_cast<PhraseNode*>(static_cast<const PhraseTree*>(this)->node(id));
}

const std::vector<NodeId>& PhraseTree::children(NodeId parent) const {
    if (parent == kNoNode) return roots_;
    const PhraseNode* n = node(parent);
    return n ? n->children : kNoChildren;
}

std::vector<NodeId>& PhraseTree::siblings(NodeId parent) {
    return parent == kNoNode ? roots_ : mutableNode(parent)->children;
}

int PhraseTree::indexOf(NodeId id) const {
    const PhraseNode* n = node(id);
    if (!n) return -1;
    const auto& list = children(n->parent);
    auto it = std::find(list.begin(), list.end(), id);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

std::vector<NodeId> PhraseTree::inTreeOrder() const {
    std::vector<NodeId> out;
    out.reserve(count_);
    // Explicit stack: a file may nest far deeper than anything the system writes.
    std::vector<std::pair<const std::vector<NodeId>*, std::size_t>> stack;
    stack.emplace_back(&roots_, 0);
    while (!stack.empty()) {
        auto& [list, i] = stack.back();
        if (i == list->size()) {
            stack.pop_back();
            continue;
        }
        NodeId id = (*list)[i++];
        out.push_back(id);
        const PhraseNode* n = node(id);
        // Pushing the child list right after its parent gives pre-order: each node is followed by
        // its whole subtree before its next sibling, the order writePhrases needs.
        if (!n->children.empty()) stack.emplace_back(&n->children, 0);
    }
    return out;
}

NodeId PhraseTree::insert(NodeId parent, std::size_t index, std::string_view text) {
    int level = 0;
    if (parent != kNoNode) {
        const PhraseNode* p = node(parent);
        if (!p) return kNoNode;
        level = p->level + 1;
    }
    PhraseNode n;
    n.id = static_cast<NodeId>(nodes_.size() + 1);
    n.parent = parent;
    n.text = std::string(text);
    n.level = level;
    n.picture = level;
    NodeId id = n.id;
    nodes_.push_back(std::move(n));
    auto& list = siblings(parent);
    // An index past the end appends; append relies on this by passing the largest size_t.
    index = std::min(index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), id);
    ++count_;
    return id;
}

NodeId PhraseTree::append(NodeId parent, std::string_view text) {
    return insert(parent, static_cast<std::size_t>(-1), text);
}

bool PhraseTree::setText(NodeId id, std::string_view text) {
    PhraseNode* n = mutableNode(id);
    if (!n) return false;
    n->text = cleanText(text);
    return true;
}

bool PhraseTree::remove(NodeId id) {
    PhraseNode* n = mutableNode(id);
    if (!n) return false;
    auto& list = siblings(n->parent);
    // Only the top node is unlinked from its parent's list; its descendants are reached through
    // their children lists and reset one by one, each lowering count_.
    list.erase(std::find(list.begin(), list.end(), id));
    std::vector<NodeId> doomed{id};
    while (!doomed.empty()) {
        NodeId d = doomed.back();
        doomed.pop_back();
        PhraseNode& dn = nodes_[d - 1];
        doomed.insert(doomed.end(), dn.children.begin(), dn.children.end());
        dn = PhraseNode{};
        --count_;
    }
    return true;
}

bool PhraseTree::isInside(NodeId candidate, NodeId ancestor) const {
    // The walk starts at candidate itself, so a node counts as inside itself and moveToEnd refuses
    // to move a node under itself.
    for (NodeId at = candidate; at != kNoNode; at = node(at)->parent) {
        if (at == ancestor) return true;
    }
    return false;
}

void PhraseTree::relevel(NodeId id, int level) {
    std::vector<std::pair<NodeId, int>> todo{{id, level}};
    while (!todo.empty()) {
        auto [at, lv] = todo.back();
        todo.pop_back();
        // Levels are stored, not computed, so a move must rewrite the depth of the whole subtree;
        // pictures are left as they were.
        PhraseNode& n = nodes_[at - 1];
        n.level = lv;
        for (NodeId c : n.children) todo.emplace_back(c, lv + 1);
    }
}

bool PhraseTree::moveToEnd(NodeId id, NodeId newParent) {
    PhraseNode* n = mutableNode(id);
    if (!n) return false;
    // Moving a node under its own descendant would cut the subtree off the tree, so that is
    // refused.
    if (newParent != kNoNode && (!node(newParent) || isInside(newParent, id))) return false;
    auto& from = siblings(n->parent);
    from.erase(std::find(from.begin(), from.end(), id));
    n->parent = newParent;
    siblings(newParent).push_back(id);
    relevel(id, newParent == kNoNode ? 0 : node(newParent)->level + 1);
    return true;
}

bool PhraseTree::setPicture(NodeId id, int picture) {
    PhraseNode* n = mutableNode(id);
    if (!n) return false;
    n->picture = picture;
    return true;
}

void PhraseTree::setPicturesByLevel() {
    for (PhraseNode& n : nodes_) {
        if (n.id != kNoNode) n.picture = n.level;
    }
}

void PhraseTree::clear() {
    nodes_.clear();
    roots_.clear();
    count_ = 0;
}

PhraseRead readPhrases(std::string_view text) {
    PhraseRead out;
    PhraseTree& tree = out.tree;
    NodeId last = kNoNode;
    std::size_t lineNo = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        start = nl == std::string_view::npos ? text.size() : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::size_t indent = 0;
        while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' ')) ++indent;
        std::string_view body = line.substr(indent);

        // The first line always becomes a root, whatever its indentation.
        if (last == kNoNode) {
            last = tree.append(kNoNode, body);
            continue;
        }
        const PhraseNode* n = tree.node(last);
        std::size_t nLevel = static_cast<std::size_t>(n->level);
        // Each leading tab or space counts as one level; a line at the previous line's depth
        // becomes its sibling, and one level deeper becomes its child.
        if (indent == nLevel) {
            last = tree.append(n->parent, body);
        } else if (indent == nLevel + 1) {
            last = tree.append(last, body);
        } else if (indent < nLevel) {
            // Up from N's parent to the first node no deeper than the line; the
            // new node joins that node's siblings.
            NodeId up = n->parent;
            while (static_cast<std::size_t>(tree.node(up)->level) > indent) up = tree.node(up)->parent;
            // Levels drop by one per step up the chain, so the loop stops where the level equals
            // indent: previous line at 3 and indent 1 climbs to the level-1 grandparent, and the
            // line becomes its sibling.
            last = tree.append(tree.node(up)->parent, body);
        } else {
            // A line two or more levels deeper has no parent to join; reading stops here and the
            // nodes read so far stay in the tree.
            out.status = PhraseReadStatus::LevelJump;
            out.errorLine = lineNo;
            break;
        }
    }
    // Afterwards every top-level node has picture 0 and every deeper node its depth.
    tree.setPicturesByLevel();
    return out;
}

std::string writePhrases(const PhraseTree& tree) {
    std::string out;
    for (NodeId id : tree.inTreeOrder()) {
        const PhraseNode* n = tree.node(id);
        out.append(static_cast<std::size_t>(n->level), '\t');
        out += cleanText(n->text);
        out += "\r\n";
    }
    return out;
}

PhraseFileText loadPhraseText(const std::filesystem::path& path) {
    PhraseFileText out;
    FileBytes f = readFileBytes(path);
    out.status = f.status;
    if (f.status == ReadStatus::Ok) out.text = sjis::toUtf8(f.bytes);
    return out;
}

WriteStatus savePhraseText(const std::filesystem::path& path, std::string_view text) {
    return writeFileAtomically(path, sjis::fromUtf8(text));
}

// A new heading goes first among the top-level nodes and gets picture 0 from its level.
NodeId addHeading(PhraseTree& tree) { return tree.insert(kNoNode, 0, "新規項目"); }

NodeId addPhrase(PhraseTree& tree, NodeId selected) {
    const PhraseNode* n = tree.node(selected);
    if (!n) return kNoNode;
    // A selected heading takes the phrase itself; a selected phrase passes it to its parent, and a
    // top-level node with a non-zero picture has no parent, so nothing is added.
    NodeId heading = n->picture == 0 ? selected : n->parent;
    if (heading == kNoNode) return kNoNode;
    NodeId id = tree.append(heading, "新規定型文");
    tree.setPicture(id, 1);  // shown as a phrase whatever its depth
    return id;
}

bool dropNode(PhraseTree& tree, NodeId dragged, NodeId target) {
    const PhraseNode* src = tree.node(dragged);
    const PhraseNode* dst = tree.node(target);
    if (!src || !dst) return false;
    bool srcHeading = src->picture == 0;
    bool dstHeading = dst->picture == 0;
    if (srcHeading) {
        if (!dstHeading) return false;
        // A heading may only be dropped onto another heading, and then it goes to the end of the
        // top level.
        return tree.moveToEnd(dragged, kNoNode);
    }
    // A phrase goes to the end of the target heading, or of the node that holds the target phrase.
    NodeId heading = dstHeading ? target : dst->parent;
    if (heading == kNoNode) return false;
    return tree.moveToEnd(dragged, heading);
}

PastLoad loadPastFile(PhraseTree& tree, const std::filesystem::path& path) {
    PastLoad out;
    PhraseFileText f = loadPhraseText(path);
    if (f.status == ReadStatus::Missing) {
        out.status = PastLoadStatus::Missing;
        return out;
    }
    if (f.status != ReadStatus::Ok) {
        out.status = PastLoadStatus::Unreadable;
        return out;
    }
    PhraseRead r = readPhrases(f.text);
    // The tree is replaced even after a level jump, and then it holds the lines before the one
    // that jumped.
    tree = std::move(r.tree);
    if (r.status == PhraseReadStatus::LevelJump) {
        out.status = PastLoadStatus::LevelJump;
        out.errorLine = r.errorLine;
    } else {
        out.status = PastLoadStatus::Loaded;
    }
    return out;
}

}  // namespace settings
