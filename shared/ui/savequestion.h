#pragma once
// The question a board program asks before unsaved moves would be lost (by
// closing, loading another record, a new game or a new board size):
// 保存 / 破棄 / キャンセル. It blocks input to its window but not the event loop.
#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace ui {

enum class SaveAnswer { Save, Discard, Cancel };

inline constexpr char kSaveQuestionText[] = "保存していない手があります。\n棋譜を保存しますか？";

// Opens the question over `parent` and returns at once; `answered` is called
// once with the choice. Escape and the close box answer キャンセル.
QMessageBox* askToSave(QWidget* parent, std::function<void(SaveAnswer)> answered);

}  // namespace ui
