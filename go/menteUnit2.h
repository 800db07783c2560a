#pragma once
// The settings dialog `TForm2` ("設定"): board lines, komi and handicap of a new
// record-mode game (and the board and background pictures, whose fields are
// hidden). 更新 accepts; the main window then writes the values and starts a
// new record.
#include <QDialog>
#include <filesystem>

#include "go/gamechoice.h"
#include "shared/settings/settings.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QPushButton;

namespace goui {

// Text of komi list entry i (0 .. 41), meaning komi (i - 20) / 2.
QString komiEntryText(int entry);
// The entry showing a komi text: the whole part of komi x 2, plus 20.
int komiEntryFor(const std::string& komiText);
// The komi text an entry stands for: "0" for 20, else the shortest decimal.
std::string komiTextFor(int entry);

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    // Shows the values held (on show).
    void prepare(const settings::IgoGameSettings& values, const std::filesystem::path& programFolder);
    // The values chosen (after 更新): goban, oki, komi, img_moku, img_back.
    settings::IgoGameSettings chosen() const;

    QRadioButton* sizeButton(int lines) const;
    QComboBox* komiList() const { return komi_; }
    QComboBox* handicapList() const { return handicap_; }
    QPushButton* updateButton() const { return update_; }

private:
    BoardSizeGroup* sizes_;
    QComboBox* komi_;
    HandicapList* handicap_;
    QLineEdit* boardPicture_;
    QLineEdit* backPicture_;
    QPushButton* update_;
    settings::IgoGameSettings held_;
    std::filesystem::path folder_;
};

}  // namespace goui
