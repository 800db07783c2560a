#pragma once
// The member window of one game topic: the profile page of a member and the
// conditions page of a challenge, with the small waiting window shown while an
// offer is out. The window draws the game's form state kept by the room session
// and forwards every click to it.
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace lobby {

class RoomSession;
struct Game;

// The waiting window: "送信確認" with its ｷｬﾝｾﾙ.
class TWaitForm : public QWidget {
    Q_OBJECT
public:
    explicit TWaitForm(QWidget* parent = nullptr);
    QPushButton* cancelButton() const { return cancel_; }

private:
    QPushButton* cancel_;
};

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(RoomSession& session, std::string topic);
    ~TForm2() override;

    const std::string& topic() const { return topic_; }
    // Redraws from the session's state; shows or hides the window and the
    // waiting window as the game's form says.
    void refresh();

    // Where 転送 finds its file; empty: the file dialog.
    std::function<QString()> chooseFile;
    // The room window's top-left corner, where a new challenge opens.
    std::function<QPoint()> roomCorner;

    // --- Widgets, for tests and screenshots ---
    QStackedWidget* pages() const { return pages_; }
    QWidget* profilePage() const { return profilePage_; }
    QWidget* conditionsPage() const { return conditionsPage_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* winsLabel() const { return winsLabel_; }
    QPlainTextEdit* introduction() const { return introduction_; }
    QLineEdit* whisperInput() const { return whisper_; }
    QCheckBox* muteBox() const { return mute_; }
    QPushButton* transferButton() const { return transfer_; }
    QPushButton* challengeButton() const { return challenge_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* firstLabel() const { return firstLabel_; }
    QLineEdit* firstName() const { return firstName_; }
    QLineEdit* secondName() const { return secondName_; }
    QComboBox* handicapList() const { return handicap_; }
    QComboBox* komiList() const { return komi_; }
    QComboBox* boardSizeList() const { return boardSize_; }
    QComboBox* periodList() const { return periods_; }
    QComboBox* byoyomiList() const { return byoyomi_; }
    QComboBox* timeList() const { return time_; }
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }
    TWaitForm* waitForm() const { return wait_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Game* game() const;
    void buildProfilePage();
    void buildConditionsPage();
    void fillProfile(const Game& g);
    void fillConditions(const Game& g);
    void listChanged();
    void closeClicked();
    void transferClicked();

    RoomSession& session_;
    std::string topic_;
    bool filling_ = false;
    bool introEdited_ = false;

    QStackedWidget* pages_;
    QWidget* profilePage_;
    QWidget* conditionsPage_;
    QLabel* nameLabel_;
    QLabel* rankLabel_;
    QLabel* statusLabel_;
    QLabel* winsLabel_;
    QLabel* pointsLabel_;
    QPlainTextEdit* introduction_;
    QLineEdit* whisper_;
    QCheckBox* mute_;
    QPushButton* transfer_;
    QPushButton* challenge_;
    QPushButton* close_;

    QLabel* firstLabel_;
    QLabel* secondLabel_;
    QLineEdit* firstName_;
    QLineEdit* secondName_;
    QLabel* handicapLabel_;
    QLabel* komiLabel_;
    QLabel* boardSizeLabel_;
    QComboBox* handicap_;
    QComboBox* komi_;
    QComboBox* boardSize_;
    QComboBox* periods_;
    QComboBox* byoyomi_;
    QComboBox* time_;
    QPushButton* accept_;
    QPushButton* send_;
    QPushButton* cancel_;
    TWaitForm* wait_;
};

}  // namespace lobby
