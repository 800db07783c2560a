#pragma once
// Canned phrases (定型文): a tree of headings (level 0) and phrases (level 1),
// stored one node per line, each line indented by as many tabs as its level.
// This is the model behind every chat pane's phrase tree and the settings
// window's editor; the widgets only mirror it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shared/settings/filestore.h"

namespace settings {

// Names a node for as long as it stays in its tree; ids are never reused, so a
// view can keep them in its items.
using NodeId = std::uint32_t;
constexpr NodeId kNoNode = 0;

struct PhraseNode {
    NodeId id = kNoNode;
    NodeId parent = kNoNode;  // kNoNode for a top-level node
    std::string text;
    int level = 0;    // depth: 0 heading, 1 phrase
    int picture = 0;  // picture index of the view; tells headings (0) from phrases
    std::vector<NodeId> children;
};

class PhraseTree {
public:
    // Top-level nodes in order.
    const std::vector<NodeId>& roots() const { return roots_; }
    // The node, or nullptr for an unknown or removed id.
    const PhraseNode* node(NodeId id) const;
    // Children of `parent` in order; the top-level list for kNoNode.
    const std::vector<NodeId>& children(NodeId parent) const;
    // Position of the node among its siblings, or -1.
    int indexOf(NodeId id) const;
    // All nodes in tree order (each heading followed by its phrases).
    std::vector<NodeId> inTreeOrder() const;
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Adds a node as child number `index` of `parent` (kNoNode: top level);
    // an index past the end appends. Level is the depth, picture equals level.
    // kNoNode when `parent` is unknown.
    NodeId insert(NodeId parent, std::size_t index, std::string_view text);
    NodeId append(NodeId parent, std::string_view text);

    // Sets a node's text. Line breaks become spaces and leading tabs and spaces
    // are dropped: either would change the tree when the file is read back.
    bool setText(NodeId id, std::string_view text);

    // Removes the node with everything below it.
    bool remove(NodeId id);

    // Moves a node with its subtree to the end of `newParent`'s children
    // (kNoNode: the top-level list). Refused when `newParent` is the node or lies
    // below it. Levels follow the new depth; pictures stay as they are.
    bool moveToEnd(NodeId id, NodeId newParent);

    bool setPicture(NodeId id, int picture);

    // Picture index = level on every node, as after every load.
    void setPicturesByLevel();

    void clear();

private:
    PhraseNode* mutableNode(NodeId id);
    std::vector<NodeId>& siblings(NodeId parent);
    void relevel(NodeId id, int level);
    bool isInside(NodeId candidate, NodeId ancestor) const;

    std::vector<PhraseNode> nodes_;  // by id - 1; removed nodes have id kNoNode
    std::vector<NodeId> roots_;
    std::size_t count_ = 0;
};

enum class PhraseReadStatus {
    Ok,
    LevelJump,  // a line two or more levels deeper than the line before it
};

struct PhraseRead {
    PhraseTree tree;  // on LevelJump: the nodes read before the offending line
    PhraseReadStatus status = PhraseReadStatus::Ok;
    std::size_t errorLine = 0;  // 1-based line of the level jump
};

// Builds the tree from phrase file text (UTF-8). Lines end with LF or CR LF; a
// run of leading tabs or spaces counts one level per character and the rest of
// the line, trailing spaces included, is the text. The first line is always a
// top-level node. Pictures are set by level.
PhraseRead readPhrases(std::string_view text);

// Every node in tree order: level tabs, text, CR LF. An empty tree gives "".
std::string writePhrases(const PhraseTree& tree);

struct PhraseFileText {
    std::string text;  // UTF-8; empty unless status is Ok
    ReadStatus status = ReadStatus::Missing;
};

// Reads a Shift-JIS phrase file into UTF-8 text (size-bounded).
PhraseFileText loadPhraseText(const std::filesystem::path& path);

// Writes UTF-8 phrase text to a Shift-JIS file atomically.
WriteStatus savePhraseText(const std::filesystem::path& path, std::string_view text);

// --- Editing operations of the settings window's phrase tree ---

// 新規項目追加: a heading "新規項目" becomes the first top-level node. Returns it.
NodeId addHeading(PhraseTree& tree);

// 定型文追加: a phrase "新規定型文" becomes the last child of the selected heading,
// or of the selected phrase's heading. kNoNode (and no change) without a
// selection. The view expands the heading.
NodeId addPhrase(PhraseTree& tree, NodeId selected);

// Drag and drop, told apart by picture index (0 heading, else phrase):
// phrase on phrase -> last child of the target's heading; phrase on heading ->
// last child of that heading; heading on heading -> end of the top-level list;
// heading on phrase, or a drop outside any node (kNoNode) -> nothing.
// Returns whether the tree changed.
bool dropNode(PhraseTree& tree, NodeId dragged, NodeId target);

enum class PastLoadStatus { Loaded, Missing, Unreadable, LevelJump };

struct PastLoad {
    PastLoadStatus status = PastLoadStatus::Missing;
    std::size_t errorLine = 0;
};

// 過去LOAD: when the chosen file exists, its phrases replace the tree (on a
// level jump the nodes read before it stay). A missing file changes nothing.
PastLoad loadPastFile(PhraseTree& tree, const std::filesystem::path& path);

}  // namespace settings
