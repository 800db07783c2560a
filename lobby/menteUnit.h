#pragma once
// The settings window `TJOBForm` (caption "設定"): the defaults the board
// programs use for offline games, the paths of the two board programs, the look
// of the chat panes and the canned phrases of the current room, and for the
// club's administrator the 管理者 tab that acts on the server machine. Created
// once and reused; every opening fills the controls from the lobby's values and
// only 更　新 changes them and the files (settingsmodel.h does the saving).
//
// The room window drives it: setRoom at room choice, setAdministrator when the
// full member list arrives, openPage from the 設定 menu; it refreshes itself
// on settingsSaved and chatFontChanged, hands the administrator's frames to its
// connection through the AdminLink, and passes the server's file (type 5) to
// receiveServerFile.
#include <QByteArray>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

#include "lobby/roommodel.h"
#include "shared/settings/phrases.h"

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace lobby {

class Lobby;
class ColorBox;
class PhraseTreeWidget;

// The tabs, in their order.
enum class SettingsPage { Admin = 0, Go = 1, Shogi = 2, Phrases = 3, Chat = 4 };

class TJOBForm : public QDialog {
    Q_OBJECT
public:
    explicit TJOBForm(Lobby& lobby, QWidget* parent = nullptr);
    ~TJOBForm() override;

    // --- Driven by the room window ---
    // Room choice: the tab of the room's game is shown, the other one hidden.
    void setRoom(Room room);
    Room room() const { return room_; }
    // The full member list decided (administratorByMemberList): the 管理者 tab is
    // shown or hidden, and 更　新 writes the shared chat look and phrases.
    void setAdministrator(bool administrator);
    bool administrator() const { return administrator_; }
    // The 設定 menu: fills every control from the lobby's values and shows the
    // window with `page` in front (a hidden page leaves the first shown one).
    void openPage(SettingsPage page);

    // 更　新 and キャンセル.
    void save();
    void cancel();

    // --- The administrator tab ---
    struct AdminLink {
        // The room window's chat input line: its text, and clearing it.
        std::function<QString()> chatInput;
        std::function<void()> clearChatInput;
        // Sends a whole frame on the room connection; false when there is no
        // connection (nothing was sent).
        std::function<bool(const std::string& frame)> sendFrame;
    };
    void setAdminLink(AdminLink link) { adminLink_ = std::move(link); }
    // ﾌﾟﾛｾｽ列挙, ﾌｧｲﾙ列挙, ｱﾌﾟﾘ起動, ｱﾌﾟﾘ終了, FileUP, File削除.
    void listProcesses();
    void listFiles();
    void startProgram();
    void stopProgram();
    void uploadFile();
    void deleteFile();
    // A file from the server (type 5): written to a new temporary file ("TMP"
    // prefix) in the lobby's temporary folder, offered with the save dialog and
    // copied where the member chooses. The temporary file is removed whatever
    // happens. True when the file was saved.
    bool receiveServerFile(const std::string& content);
    bool receiveServerFile(const QByteArray& content) { return receiveServerFile(content.toStdString()); }

    // The command log: every command the relay sent to a board program, except
    // the system chat. It stays hidden until revealCommandLog (ﾊﾞｰｼﾞｮﾝ情報 with
    // the developer word, see revealsCommandLog).
    void appendCommandLog(const QString& commandText);
    // When set, every opening (and revealCommandLog) refills the log from this
    // source, e.g. the room session's commandLog().
    void setCommandLogSource(std::function<QStringList()> source) { commandLogSource_ = std::move(source); }
    void revealCommandLog();

    // --- Dialogs, replaceable by tests. An empty result is a cancel. ---
    using FileChooser = std::function<QString(const QString& caption, const QString& folder, const QString& filter)>;
    void setOpenFileChooser(FileChooser chooser) { openChooser_ = std::move(chooser); }
    void setSaveFileChooser(FileChooser chooser) { saveChooser_ = std::move(chooser); }
    using FontChooser = std::function<std::optional<QFont>(const QFont& current)>;
    void setFontChooser(FontChooser chooser) { fontChooser_ = std::move(chooser); }
    using ColorChooser = std::function<std::optional<QColor>(const QColor& current)>;
    void setColorChooser(ColorChooser chooser);

    // --- Widgets, for tests and screenshots ---
    QTabWidget* pages() const { return pages_; }
    QWidget* page(SettingsPage p) const { return sheets_[static_cast<int>(p)]; }
    bool pageShown(SettingsPage p) const;
    QLineEdit* goPathEdit() const { return edit3_; }
    QLineEdit* shogiPathEdit() const { return edit1_; }
    QRadioButton* gobanButton(int i) const { return goban_[i]; }
    QComboBox* komiBox() const { return komiBox_; }
    QComboBox* handicapBox() const { return handicapBox_; }
    QLineEdit* goImageEdit(int i) const { return i == 0 ? edit4_ : edit5_; }
    QLineEdit* blackNameEdit() const { return edtBlack_; }
    QLineEdit* whiteNameEdit() const { return edtWhite_; }
    QComboBox* shogiHandicapBox() const { return cmbTEAI_; }
    // Edit6 .. Edit10: board, piece stand, background, pieces, piece mask.
    QLineEdit* shogiImageEdit(int i) const { return shogiImages_[i]; }
    QPushButton* browseButton(QLineEdit* edit) const;
    QTreeWidget* phraseTree() const;
    QPushButton* phraseButton(int i) const { return phraseButtons_[i]; }  // 新規項目追加 .. 過去LOAD
    const settings::PhraseTree& phrases() const { return phrases_; }
    QLineEdit* fontEdit() const { return fontEdit_; }
    QPushButton* fontButton() const { return fontButton_; }
    // 本　文, 時　刻, 名　前, 秘　話, SYSTEM, 背景色.
    ColorBox* colorBox(int i) const { return colorBoxes_[i]; }
    QLineEdit* alertEdit() const { return edit2_; }
    QPushButton* adminButton(int i) const { return adminButtons_[i]; }  // Button1 .. Button6 by number
    QPlainTextEdit* commandLog() const { return memo1_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // The phrase tree's editing buttons and its drop, by node.
    void addHeading();
    void addPhrase();
    void editSelected();
    void deleteSelected();
    void loadPastPhrases();
    bool dropPhrase(settings::NodeId dragged, settings::NodeId target);
    void selectPhrase(settings::NodeId id);
    settings::NodeId selectedPhrase() const;

signals:
    // 更　新 changed the lobby's values: the room window applies the fonts, the
    // chat background and the phrase tree again.
    void settingsSaved();
    // FONT変更 put a new chat font in force at once.
    void chatFontChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildAdminSheet();
    QWidget* buildGoSheet();
    QWidget* buildShogiSheet();
    QWidget* buildPhraseSheet();
    QWidget* buildChatSheet();
    QLineEdit* pathRow(QGridLayout* grid, int row, const QString& label, const QString& caption,
                       const QString& filter);
    void fill();
    void browse(QLineEdit* edit, const QString& caption, const QString& filter);
    void changeFont();
    void refreshPhraseView();
    void phraseItemChanged(QTreeWidgetItem* item);
    void sendAdmin(int command);
    void refillCommandLog();
    void showWarning(const QString& text);
    QString chatInputText() const;

    Lobby& lobby_;
    Room room_ = Room::Go;
    bool administrator_ = false;
    bool centred_ = false;
    AdminLink adminLink_;
    std::function<QStringList()> commandLogSource_;
    FileChooser openChooser_;
    FileChooser saveChooser_;
    FontChooser fontChooser_;

    QTabWidget* pages_ = nullptr;
    QWidget* sheets_[5] = {};
    QLineEdit* edit3_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    QRadioButton* goban_[3] = {};
    QButtonGroup* gobanGroup_ = nullptr;
    QComboBox* komiBox_ = nullptr;
    QComboBox* handicapBox_ = nullptr;
    QLineEdit* edit4_ = nullptr;
    QLineEdit* edit5_ = nullptr;
    QLineEdit* edtBlack_ = nullptr;
    QLineEdit* edtWhite_ = nullptr;
    QComboBox* cmbTEAI_ = nullptr;
    QLineEdit* shogiImages_[5] = {};
    std::vector<std::pair<QLineEdit*, QPushButton*>> browseButtons_;
    PhraseTreeWidget* treeView01_ = nullptr;
    QPushButton* phraseButtons_[5] = {};
    settings::PhraseTree phrases_;
    bool refreshingPhrases_ = false;
    bool phrasesEdited_ = false;  // since the last opening
    QLineEdit* fontEdit_ = nullptr;
    QPushButton* fontButton_ = nullptr;
    ColorBox* colorBoxes_[6] = {};
    QLineEdit* edit2_ = nullptr;
    QPushButton* adminButtons_[7] = {};  // by button number; [0] unused
    QPushButton* button12_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// A colour picker: the standard, extended and system colours and a custom one
// chosen in the colour dialog. Colours in the Windows layout (red low).
class ColorBox : public QWidget {
    Q_OBJECT
public:
    explicit ColorBox(QWidget* parent = nullptr);
    void setColor(int windowsColor);
    int color() const { return color_; }
    QComboBox* combo() const { return combo_; }
    void setChooser(TJOBForm::ColorChooser chooser) { chooser_ = std::move(chooser); }

private:
    void picked(int index);
    void showColor();

    QComboBox* combo_;
    int color_ = 0;
    int customIndex_ = 0;
    bool updating_ = false;
    TJOBForm::ColorChooser chooser_;
};

// Windows colour layout to QColor and back.
QColor colorFromWindows(int windowsColor);
int windowsFromColor(const QColor& color);

}  // namespace lobby
