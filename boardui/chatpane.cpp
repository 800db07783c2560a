/*
 * Builds the chat side of a board: a log with an input line above a phrase tree, in a vertical
 * splitter that stretches 3:1. Incoming commands are split into lines. CHAT becomes a log entry
 * coloured by role with a hanging indent, and CHATSYS becomes system text. Pressing Return in the
 * input emits sendRequested with a CHAT command. Clicking a phrase, but not a heading, copies it
 * into the input for editing. The font and colours come from ChatSettings; the Go defaults are
 * applied at construction.
 */
#include "boardui/chatpane.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <string>

#include "shared/settings/phrases.h"

namespace boardui {

namespace {

// Only CR LF pairs are converted; a lone CR is left as it is.
QString fromCrLf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// A line ends at CR LF, a lone LF or a lone CR; a line end at the very end makes
// no empty last line (the link's rule).
QStringList commandLines(const QString& command) {
    // For example, "CHAT\r\nx\ny\r" gives CHAT, x and y, and "a\r\r" gives "a" and an empty line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        lines.append(command.mid(start, i - start));
        // CR LF counts as one line end, so it does not also produce an empty line.
        if (c == QLatin1Char('\r') && i + 1 < command.size() && command[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < command.size()) lines.append(command.mid(start));
    return lines;
}

}  // namespace

// The low byte is red, then green, then blue: 0x00FF8000 gives red 0, green 128 and blue 255.
QColor fromWindowsColour(int colour) {
    return QColor(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
}

BoardChatPane::BoardChatPane(SpectatorRule rule, QWidget* parent) : QWidget(parent), rule_(rule) {
    setObjectName(QStringLiteral("Panel2"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // autoFillBackground makes the widget paint the Window colour that applySettings puts in its
    // palette.
    chatArea_ = new QWidget;
    chatArea_->setObjectName(QStringLiteral("Panel3"));
    chatArea_->setAutoFillBackground(true);
    auto* chatLayout = new QVBoxLayout(chatArea_);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    chatLayout->setSpacing(0);
    log_ = new QTextEdit;
    log_->setObjectName(QStringLiteral("memo2"));
    log_->setReadOnly(true);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    input_ = new QLineEdit;
    input_->setObjectName(QStringLiteral("Memo1"));
    connect(input_, &QLineEdit::returnPressed, this, &BoardChatPane::inputEntered);
    chatLayout->addWidget(log_, 1);
    chatLayout->addWidget(input_);

    auto* phraseArea = new QWidget;
    auto* phraseLayout = new QVBoxLayout(phraseArea);
    phraseLayout->setContentsMargins(0, 0, 0, 0);
    phraseLayout->setSpacing(0);
    phraseCaption_ = new QLabel(QStringLiteral("定型文"));
    phraseCaption_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    phraseCaption_->setContentsMargins(4, 2, 4, 2);
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    tree_->setIndentation(20);
    connect(tree_, &QTreeWidget::itemClicked, this, &BoardChatPane::phraseClicked);
    phraseLayout->addWidget(phraseCaption_);
    phraseLayout->addWidget(tree_, 1);

    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->setObjectName(QStringLiteral("Splitter2"));
    splitter_->addWidget(chatArea_);
    splitter_->addWidget(phraseArea);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);
    // Neither pane can be dragged down to zero height.
    splitter_->setChildrenCollapsible(false);
    outer->addWidget(splitter_);

    // This must run last, because it sets the font and palette of log_, input_ and chatArea_,
    // which are built above.
    applySettings(settings::ChatSettings::defaults(settings::Program::Go));
}

// The width is always kWidth; only the height follows the layout.
QSize BoardChatPane::sizeHint() const { return QSize(kWidth, QWidget::sizeHint().height()); }

void BoardChatPane::applySettings(const settings::ChatSettings& chat) {
    colours_ = chat.colors;
    QFont font(QString::fromStdString(chat.fontName));
    // A size of zero or less keeps the font's default point size.
    if (chat.fontSize > 0) font.setPointSize(chat.fontSize);
    // fontStyle is a bit set: 1 bold, 2 italic, 4 underline, 8 strike-out, so 5 means bold and
    // underlined.
    font.setBold(chat.fontStyle & 1);
    font.setItalic(chat.fontStyle & 2);
    font.setUnderline(chat.fontStyle & 4);
    font.setStrikeOut(chat.fontStyle & 8);
    log_->setFont(font);
    log_->document()->setDefaultFont(font);
    input_->setFont(font);
    // The input is one line of this font plus 15 pixels.
    input_->setFixedHeight(QFontMetrics(font).height() + 15);
    const QColor background = fromWindowsColour(chat.chatWindowColor);
    // The background is set on both the chat area and the log's viewport, as Window and as Base,
    // so the log area and the panel around it share one colour.
    for (QWidget* w : {static_cast<QWidget*>(chatArea_), static_cast<QWidget*>(log_->viewport())}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, background);
        pal.setColor(QPalette::Base, background);
        w->setPalette(pal);
    }
    QPalette pal = log_->palette();
    pal.setColor(QPalette::Base, background);
    log_->setPalette(pal);
}

// Rebuilds the tree from nothing. Nodes at level 0 get a folder icon and the rest a file icon. The
// level is stored under UserRole, because phraseClicked uses it to tell headings from phrases.
void BoardChatPane::loadPhrases(std::string_view phraseText) {
    tree_->clear();
    const settings::PhraseRead read = settings::readPhrases(phraseText);
    const QIcon heading = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon phrase = style()->standardIcon(QStyle::SP_FileIcon);
    std::function<void(settings::NodeId, QTreeWidgetItem*)> add = [&](settings::NodeId parent, QTreeWidgetItem* into) {
        for (settings::NodeId id : read.tree.children(parent)) {
            const settings::PhraseNode* node = read.tree.node(id);
            // Children of kNoNode have no parent item, so they become top-level items of tree_.
            auto* item = into ? new QTreeWidgetItem(into) : new QTreeWidgetItem(tree_);
            item->setText(0, QString::fromStdString(node->text));
            item->setIcon(0, node->level == 0 ? heading : phrase);
            item->setData(0, Qt::UserRole, node->level);
            add(id, item);
        }
    };
    add(settings::kNoNode, nullptr);
}

QColor BoardChatPane::colour(ChatRole role) const {
    // The role's numeric value indexes colours_, so each role needs an entry in the settings'
    // colour list.
    return fromWindowsColour(colours_[static_cast<std::size_t>(role)]);
}

void BoardChatPane::clearLog() { log_->clear(); }

bool BoardChatPane::addChatLine(const QString& time, const QString& name, const QString& text, bool spectator) {
    // A line is dropped only when all three hold: not watching, a spectator's line, and spectators
    // refused. The false return tells the caller that nothing was shown.
    if (!watching_ && spectator && refuseSpectators_) return false;
    QTextCursor c(log_->document());
    c.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    // This gives a hanging indent: the first line starts at the margin and wrapped lines start
    // kNameIndent further in.
    block.setTextIndent(-kNameIndent);
    block.setLeftMargin(kNameIndent);
    c.setBlockFormat(block);
    QTextCharFormat format;
    format.setFont(log_->font());
    format.setForeground(colour(ChatRole::Time));
    c.insertText(time + QLatin1Char(' '), format);
    format.setForeground(colour(ChatRole::Name));
    // The marker after the name tells players from spectators, for example "taro >" for a player
    // and "taro*>" for a spectator.
    c.insertText(name + (spectator ? QStringLiteral("*>") : QStringLiteral(" >")), format);
    format.setForeground(colour(ChatRole::Text));
    // The closing newline ends the block, so the next entry starts a block of its own with its own
    // format.
    c.insertText(fromCrLf(text) + QLatin1Char('\n'), format);
    log_->setTextCursor(c);
    log_->ensureCursorVisible();
    return true;
}

void BoardChatPane::addSystemText(const QString& text) {
    QTextCursor c(log_->document());
    c.movePosition(QTextCursor::End);
    // The default block format drops the hanging indent left by the last chat line.
    c.setBlockFormat(QTextBlockFormat());
    QTextCharFormat format;
    format.setFont(log_->font());
    format.setForeground(colour(ChatRole::System));
    c.insertText(fromCrLf(text), format);
    log_->setTextCursor(c);
    log_->ensureCursorVisible();
}

bool BoardChatPane::receiveCommand(const QString& command) {
    const QStringList lines = commandLines(command);
    if (lines.isEmpty()) return false;
    if (lines[0] == QLatin1String("CHAT")) {
        auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
        const QString mark = line(1);
        // Under GuestWord only the mark "guest" means a spectator; under any other rule every
        // non-empty mark does, so the mark "1" counts only there.
        const bool spectator = rule_ == SpectatorRule::GuestWord ? mark == QLatin1String("guest") : !mark.isEmpty();
        addChatLine(line(2), line(3), lines.mid(4).join(QStringLiteral("\r\n")), spectator);
        return true;
    }
    if (lines[0] == QLatin1String("CHATSYS")) {
        // The trailing CR LF ends the system text's line, so the next entry starts on a new line.
        addSystemText(lines.mid(1).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        return true;
    }
    return false;
}

void BoardChatPane::inputEntered() {
    const QString text = input_->text().trimmed();
    // Text that is only whitespace sends nothing, but the input is cleared either way.
    if (!text.isEmpty()) emit sendRequested(QStringLiteral("CHAT\r\n") + text);
    input_->clear();
}

void BoardChatPane::phraseClicked(QTreeWidgetItem* item) {
    // Items with a level below 1 are headings; a missing value reads as 0 and counts as a heading
    // too.
    if (!item || item->data(0, Qt::UserRole).toInt() < 1) return;  // a heading
    input_->setText(item->text(0));
    input_->setFocus(Qt::OtherFocusReason);
    // The cursor goes to the end so that typing continues after the phrase.
    input_->setCursorPosition(static_cast<int>(input_->text().size()));
}

}  // namespace boardui
