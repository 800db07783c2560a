#pragma once
// First-time guest registration: a handle name and self-assessed Go and Shogi
// ranks, confirmed once more on a panel before the login server is asked.
#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lobby {

class Lobby;

// Why a handle name cannot be registered as it was typed; nothing when it can.
// The name travels and is stored in Shift-JIS, in the member record's name
// field, so every character must have a Shift-JIS form that reads back as the
// same character, and the whole must fit the field.
struct GuestNameRefusal {
    enum class Reason { Empty, Unmappable, Control, TooLong };
    Reason reason = Reason::Empty;
    std::string character;   // the first character refused (UTF-8); empty for Empty and TooLong
    std::size_t offset = 0;  // its position in characters
    std::size_t bytes = 0;   // the Shift-JIS length of the name (TooLong)
    std::string message;     // the text the form shows
};
// Longest name in Shift-JIS bytes: the record's name field holds a terminating NUL too.
std::size_t guestNameByteLimit();
// `name` is UTF-8, already trimmed.
std::optional<GuestNameRefusal> checkGuestName(std::string_view name);

class TGuestForm : public QWidget {
    Q_OBJECT
public:
    explicit TGuestForm(Lobby& lobby);

    QLineEdit* nameField() const { return nameEdit_; }
    QListWidget* goRanks() const { return goList_; }
    QListWidget* shogiRanks() const { return shogiList_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* confirmationPanel() const { return confirm_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void okClicked();
    void cancelClicked();
    // Shows why the typed name was refused and selects the refused character.
    bool refuseName(const QString& name);
    // The registration did not go through: back to the form, with the name kept.
    void registrationFailed();

    Lobby& lobby_;
    QLineEdit* nameEdit_;
    QListWidget* goList_;
    QListWidget* shogiList_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QLabel* confirm_;
};

}  // namespace lobby
