/*
 * Builds a small fixed-size dialog with two picture buttons side by side, one starting record mode
 * for Go and one for Shogi; either click starts its mode through the lobby and closes the dialog.
 */
#include "lobby/KifuSeleUnit.h"

#include <QHBoxLayout>
#include <QPixmap>

#include "lobby/HButton.h"
#include "lobby/lobbyapp.h"

namespace lobby {

TKifuSeleForm::TKifuSeleForm(Lobby& lobby) : lobby_(lobby) {
    setWindowTitle(QStringLiteral("棋譜モード選択"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE9, 0xE7, 0xD3));
    setPalette(pal);
    setAutoFillBackground(true);
    // Each button gets the dialog's background colour, a picture loaded from the program folder,
    // and an accessible name.
    auto makeButton = [this](const char* name, const QString& picture, const QString& accessible) {
        auto* b = new THButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setColor(QColor(0xE9, 0xE7, 0xD3));
        b->setPicture(QPixmap(lobby_.programFile(picture)));
        b->setAccessibleName(accessible);
        return b;
    };
    goButton_ = makeButton("goButton", QStringLiteral("img/localigo.jpg"), QStringLiteral("IGO"));
    shogiButton_ = makeButton("shogiButton", QStringLiteral("img/localshougi.jpg"), QStringLiteral("DARIDO"));
    connect(goButton_, &QAbstractButton::clicked, this, [this] {
        lobby_.startRecordMode(Room::Go);
        close();
    });
    connect(shogiButton_, &QAbstractButton::clicked, this, [this] {
        lobby_.startRecordMode(Room::Shogi);
        close();
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(goButton_);
    layout->addWidget(shogiButton_);
    // SetFixedSize keeps the window at the layout's size hint, which follows the pictures' sizes
    // through THButton::sizeHint.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace lobby
