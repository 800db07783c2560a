/*
 * Builds the settings dialog: two name fields, a handicap list filled by fillHandicapList, and
 * three picture-path rows that are created but hidden. The update button gathers a MenteChoice,
 * hands it to the apply callback and closes only when the callback agrees or none was given.
 * Picture paths are rewritten relative to the program folder with backslashes, both when browsing
 * and when confirming.
 */
#include "shogi/Mente.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shogi/New.h"

namespace darido {

namespace {
// Names are cut to this many characters both when shown and when typed.
constexpr int kNameLength = 32;
}

TfrmMente::TfrmMente(const MenteChoice& current, const QString& programFolder,
                     std::function<bool(const MenteChoice&)> apply, QWidget* parent)
    : QDialog(parent), folder_(programFolder), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("frmMente"));
    setWindowTitle(QStringLiteral("設定"));
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("将棋"));
    blackLabel_ = new QLabel(QStringLiteral("先手"), page);
    whiteLabel_ = new QLabel(QStringLiteral("後手"), page);
    black_ = new QLineEdit(current.blackName.left(kNameLength), page);
    white_ = new QLineEdit(current.whiteName.left(kNameLength), page);
    black_->setMaxLength(kNameLength);
    white_->setMaxLength(kNameLength);
    list_ = new QComboBox(page);
    auto* form = new QFormLayout(page);
    form->addRow(blackLabel_, black_);
    form->addRow(whiteLabel_, white_);
    form->addRow(new QLabel(QStringLiteral("手合割"), page), list_);
    // The picture fields and their browse buttons exist but are not offered.
    const QString captions[3] = {QStringLiteral("盤ｲﾒｰｼﾞ"), QStringLiteral("置盤ｲﾒｰｼﾞ"), QStringLiteral("背景ｲﾒｰｼﾞ")};
    const QString values[3] = {current.imgMoku, current.imgOki, current.imgBack};
    const QString filters[3] = {QStringLiteral("碁盤木目ｲﾒｰｼﾞ(*.jpg)"), QStringLiteral("背景ｲﾒｰｼﾞ(*.jpg)"),
                                QStringLiteral("背景ｲﾒｰｼﾞ(*.jpg)")};
    // Each row keeps its line edit in pictures_, which the update button reads even though the row
    // stays hidden, so the current paths are carried back into the choice.
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(captions[i], page);
        pictures_[i] = new QLineEdit(values[i], page);
        auto* browseButton = new QPushButton(QStringLiteral("参照"), page);
        auto* row = new QHBoxLayout;
        row->addWidget(pictures_[i]);
        row->addWidget(browseButton);
        form->addRow(label, row);
        label->hide();
        pictures_[i]->hide();
        browseButton->hide();
        QLineEdit* field = pictures_[i];
        const QString filter = filters[i];
        // field and filter are copied into the lambda, so each button browses for its own row.
        connect(browseButton, &QPushButton::clicked, this, [this, field, filter] { browse(field, filter); });
    }
    update_ = new QPushButton(QStringLiteral("更新"), this);
    cancel_ = new QPushButton(QStringLiteral("取消し"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(update_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    // Filled before the list is connected and then relabelled once, so the labels match the
    // handicap already chosen.
    fillHandicapList(list_, current.handicap);
    relabel();
    connect(list_, &QComboBox::currentIndexChanged, this, &TfrmMente::relabel);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(update_, &QPushButton::clicked, this, [this] {
        MenteChoice c;
        c.handicap = chosenHandicap(list_);
        c.blackName = black_->text();
        c.whiteName = white_->text();
        const QDir base(folder_);
        QString* out[3] = {&c.imgMoku, &c.imgOki, &c.imgBack};
        for (int i = 0; i < 3; ++i) {
            // Absolute paths become relative to the program folder, e.g. folder C:/prog and
            // C:/prog/Img/a.jpg give Img\a.jpg; relative entries only have their slashes turned.
            const QString v = pictures_[i]->text();
            // Stored the Windows way, relative to the program folder.
            *out[i] = QString(QDir::isAbsolutePath(v) ? base.relativeFilePath(v) : v).replace(QLatin1Char('/'), QLatin1Char('\\'));
        }
        // With no callback the dialog always accepts; a callback returning false keeps it open.
        if (!apply_ || apply_(c)) accept();
    });
}

void TfrmMente::relabel() {
    // Handicap 0 uses 先手/後手; any other handicap uses 下手/上手.
    const bool even = chosenHandicap(list_) == 0;
    blackLabel_->setText(even ? QStringLiteral("先手") : QStringLiteral("下手"));
    whiteLabel_->setText(even ? QStringLiteral("後手") : QStringLiteral("上手"));
}

void TfrmMente::browse(QLineEdit* field, const QString& filter) {
    const QString img = folder_ + QStringLiteral("/Img/");
    // Browsing starts in the Img subfolder when it exists, else in the program folder.
    const QString start = QDir(img).exists() ? img : folder_;
    const QString file = QFileDialog::getOpenFileName(this, QString(), start, filter + QStringLiteral(";;*.jpg"));
    // A cancelled file dialog leaves the field as it was.
    if (file.isEmpty()) return;
    field->setText(QDir(folder_).relativeFilePath(file).replace(QLatin1Char('/'), QLatin1Char('\\')));
}

}  // namespace darido
