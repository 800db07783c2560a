/*
 * Holds the settings dialog and the three komi helpers it relies on. Komi is kept as a list entry
 * from 0 to 41 that stands for entry − 20 half-points. komiEntryText labels each entry,
 * komiEntryFor maps a stored komi text to an entry, and komiTextFor maps an entry back to text.
 * prepare must run before the dialog is shown, because chosen() starts from the settings it keeps
 * and resolves picture paths against the program folder it stores.
 */
#include "go/menteUnit2.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace goui {
namespace {

QString fullWidthNumber(int n) {
    QString s;
    // Each digit is moved into the Unicode full-width digit block, so 13 becomes １３.
    for (QChar c : QString::number(n)) s += QChar(0xFF10 + (c.unicode() - '0'));
    return s;
}

}  // namespace

QString komiEntryText(int entry) {
    if (entry == 20) return QStringLiteral("なし");
    // Entries below 20 are reverse komi: entry 13 gives 7 halves, so whole is 3 and half is true,
    // and the label is 逆コミ followed by ３目半.
    const int halves = std::abs(entry - 20);
    const int whole = halves / 2;
    const bool half = halves % 2;
    QString body;
    if (whole == 0)
        body = entry < 20 ? QStringLiteral("  半目") : QStringLiteral("半目");
    else
        body = fullWidthNumber(whole) + "目" + (half ? "半" : "");
    return entry < 20 ? QStringLiteral("逆コミ") + body : body;
}

int komiEntryFor(const std::string& komiText) {
    char* end = nullptr;
    const double v = std::strtod(komiText.c_str(), &end);
    // Doubling and truncating toward zero maps "6.5" to 13 + 20 = 33 and "-0.5" to −1 + 20 = 19.
    // Text that cannot be parsed reads as 0, which is entry 20, and values beyond ±10.5 clamp to
    // entry 0 or 41.
    const int entry = static_cast<int>(std::trunc(v * 2)) + 20;
    return std::clamp(entry, 0, 41);
}

std::string komiTextFor(int entry) {
    if (entry == 20) return "0";
    const int halves = entry - 20;
    std::string s = std::to_string(halves / 2);
    // Integer division loses the sign for −0.5: entry 19 gives −1 halves and a whole part of 0, so
    // "-0" is placed in front. Entry 13 gives "-3.5" and entry 33 gives "6.5".
    if (halves % 2) s = (halves < 0 && halves / 2 == 0 ? "-0" : s) + ".5";
    return s;
}

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName("TForm2");
    setWindowTitle("設定");
    auto* outer = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, "囲碁");
    outer->addWidget(tabs);

    auto* layout = new QVBoxLayout(page);
    sizes_ = new BoardSizeGroup(page);
    layout->addWidget(sizes_);

    auto* form = new QFormLayout();
    komi_ = new QComboBox(page);
    komi_->setObjectName("komiList");
    // The 42 entries are in index order, matching the entry numbers the komi helpers use.
    for (int i = 0; i < 42; ++i) komi_->addItem(komiEntryText(i));
    form->addRow("ｺﾐ数", komi_);
    handicap_ = new HandicapList(page);
    handicap_->setObjectName("handicapList");
    form->addRow("置き石", handicap_);
    layout->addLayout(form);

    // The picture fields exist but are not offered.
    auto* pictureBox = new QWidget(page);
    auto* pictureForm = new QFormLayout(pictureBox);
    boardPicture_ = new QLineEdit(pictureBox);
    backPicture_ = new QLineEdit(pictureBox);
    auto browse = [this](QLineEdit* field, const QString& filter) {
        // Browsing opens in the Img folder under the folder stored by prepare and saves the choice
        // relative to that folder; a cancelled dialog leaves the field unchanged.
        const QString dir = QString::fromStdString((folder_ / "Img").string());
        const QString chosen = QFileDialog::getOpenFileName(this, QString(), dir, filter);
        if (chosen.isEmpty()) return;
        const QString relative =
            QString::fromStdString(std::filesystem::path(chosen.toStdString()).lexically_relative(folder_).string());
        field->setText(relative);
    };
    auto* browseBoard = new QPushButton("参照", pictureBox);
    auto* browseBack = new QPushButton("参照", pictureBox);
    connect(browseBoard, &QPushButton::clicked, this, [this, browse] { browse(boardPicture_, "碁盤木目ｲﾒｰｼﾞ(*.jpg)"); });
    connect(browseBack, &QPushButton::clicked, this, [this, browse] { browse(backPicture_, "背景ｲﾒｰｼﾞ(*.jpg)"); });
    auto* row1 = new QHBoxLayout();
    row1->addWidget(boardPicture_);
    row1->addWidget(browseBoard);
    auto* row2 = new QHBoxLayout();
    row2->addWidget(backPicture_);
    row2->addWidget(browseBack);
    pictureForm->addRow("碁盤ｲﾒｰｼﾞ", row1);
    pictureForm->addRow("背景ｲﾒｰｼﾞ", row2);
    pictureBox->hide();
    layout->addWidget(pictureBox);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    update_ = new QPushButton("更新", this);
    update_->setObjectName("updateButton");
    auto* cancel = new QPushButton("取消し", this);
    buttons->addWidget(update_);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(update_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QRadioButton* TForm2::sizeButton(int lines) const { return sizes_->button(lines); }

void TForm2::prepare(const settings::IgoGameSettings& values, const std::filesystem::path& programFolder) {
    held_ = values;
    // The browse buttons and chosen() both depend on folder_, so it has to be set here.
    folder_ = programFolder;
    sizes_->setLines(values.goban);
    handicap_->setHandicap(values.oki);
    komi_->setCurrentIndex(komiEntryFor(values.komi));
    boardPicture_->setText(QString::fromStdString(values.imgMoku));
    backPicture_->setText(QString::fromStdString(values.imgBack));
}

settings::IgoGameSettings TForm2::chosen() const {
    // Starting from held_ keeps every setting this dialog does not show.
    settings::IgoGameSettings v = held_;
    v.goban = sizes_->lines();
    v.oki = handicap_->handicap();
    v.komi = komiTextFor(komi_->currentIndex());
    auto exists = [this](const QString& field) {
        const auto r = settings::resolveProgramPath(folder_, field.toStdString());
        return r.status == settings::PathStatus::Ok && std::filesystem::is_regular_file(r.path);
    };
    // A picture path that does not resolve to an existing regular file under the program folder
    // falls back to the default picture.
    v.imgMoku = exists(boardPicture_->text()) ? boardPicture_->text().toStdString() : "img\\igomoku.jpg";
    v.imgBack = exists(backPicture_->text()) ? backPicture_->text().toStdString() : "img\\igotatami.jpg";
    return v;
}

}  // namespace goui
