#pragma once
// The chat pane of an online board (Panel2): the chat log with the chat colours
// and font, the one-line input under it, and below a splitter the canned
// phrases. Used by both board programs; it turns the lobby's CHAT and CHATSYS
// commands into lines and the typed text into the CHAT command sent back.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <string_view>

#include "shared/settings/settings.h"

class QLabel;
class QLineEdit;
class QSplitter;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace boardui {

// Who counts as a spectator in a received CHAT: the Go program takes line 2
// "guest" alone, the Shogi program any line 2 that is not empty.
enum class SpectatorRule { GuestWord, AnyMark };

// The chat colours by role ([chat] color01..color05; color04 is the lobby's).
enum class ChatRole { Text = 0, Time = 1, Name = 2, System = 4 };

class BoardChatPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 278;
    static constexpr int kNameIndent = 8;

    explicit BoardChatPane(SpectatorRule rule, QWidget* parent = nullptr);

    // Font (FontName, FontSize, FontStyle), colours and background
    // (chatwindowcolor) of the log; the input is one line of that font + 15 high.
    void applySettings(const settings::ChatSettings& chat);
    // The canned-phrase tree from phrase file text (UTF-8).
    void loadPhrases(std::string_view phraseText);

    // The local user watches (spectators' lines are then always shown).
    void setWatching(bool watching) { watching_ = watching; }
    // 観戦者ﾒｯｾｰｼﾞ拒否: a player does not see spectators' lines.
    void setRefuseSpectators(bool refuse) { refuseSpectators_ = refuse; }

    void clearLog();
    // A chat line: time and a space in the time colour, the name with " >" (a
    // player) or "*>" (a spectator) in the name colour, the text in the text
    // colour; the first line starts at the margin and wrapped lines are
    // indented a little. Returns false when the spectator filter dropped it.
    bool addChatLine(const QString& time, const QString& name, const QString& text, bool spectator);
    // Text of the program's own ("\r\n" breaks lines), in the colour color05.
    void addSystemText(const QString& text);
    // A CHAT or CHATSYS command from the lobby. False for any other command.
    bool receiveCommand(const QString& command);

    QTextEdit* log() const { return log_; }
    QLineEdit* input() const { return input_; }
    QTreeWidget* phraseTree() const { return tree_; }
    QSplitter* splitter() const { return splitter_; }
    QWidget* chatArea() const { return chatArea_; }

    QSize sizeHint() const override;

signals:
    // The text for the lobby when the user pressed Enter: "CHAT\r\n" + text.
    void sendRequested(const QString& command);

private:
    void inputEntered();
    void phraseClicked(QTreeWidgetItem* item);
    QColor colour(ChatRole role) const;

    SpectatorRule rule_;
    bool watching_ = false;
    bool refuseSpectators_ = false;
    std::array<int, 5> colours_{};
    QWidget* chatArea_;
    QTextEdit* log_;
    QLineEdit* input_;
    QSplitter* splitter_;
    QLabel* phraseCaption_;
    QTreeWidget* tree_;
};

// A Windows colour value (red in the low byte, then green, then blue).
QColor fromWindowsColour(int colour);

}  // namespace boardui
