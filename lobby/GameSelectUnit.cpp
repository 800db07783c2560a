/*
 * Shows a built-in club page above two picture buttons for entering the go or shogi room. A click
 * passes its room to Lobby::chooseRoom through choose, which sets guard_ so that later clicks do
 * nothing. showForChoice or resetGuard lets the buttons act again.
 */
#include "lobby/GameSelectUnit.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "lobby/HButton.h"
#include "lobby/lobbyapp.h"

namespace lobby {

namespace {
// 13887465 in the Windows colour layout.
const QColor kBackground(0xE9, 0xE7, 0xD3);
}

// Fixed HTML held in the program; nothing is fetched, and the same string is returned on every
// call.
QString TGameSelectForm::clubPage() {
    return QStringLiteral(
        "<html><body style='background-color:#fbf8ec; margin:0'>"
        "<table width='100%' cellpadding='10' cellspacing='0'>"
        "<tr><td style='background-color:#3f5f3a; color:#ffffff'>"
        "<span style='font-size:20pt; font-weight:bold'>翠盤クラブ</span>&nbsp;&nbsp;"
        "<span style='font-size:10pt'>囲碁・将棋の対局室へようこそ</span></td></tr>"
        "<tr><td>"
        "<p style='font-size:11pt'>入室する部屋を下のボタンからお選びください。</p>"
        "<table width='100%' cellpadding='6' cellspacing='4'>"
        "<tr><td width='50%' style='background-color:#eef3e2'>"
        "<b style='color:#3f5f3a'>囲碁室</b><br>"
        "九路・十三路・十九路。置碁、コミ、秒読みは対局ごとに相談して決めます。</td>"
        "<td width='50%' style='background-color:#f6ece0'>"
        "<b style='color:#7a4a22'>将棋室</b><br>"
        "平手から六枚落ちまで。持ち時間と秒読みは対局ごとに相談して決めます。</td></tr>"
        "</table>"
        "<p style='font-size:9pt; color:#555555'>● 対局の申込みは入室者一覧から相手を選んで行います。<br>"
        "● 観戦はツールバーの「対局観戦」から。<br>"
        "● 段級位は対局結果に応じて自動的に変わります。</p>"
        "</td></tr></table></body></html>");
}

TGameSelectForm::TGameSelectForm(Lobby& lobby) : lobby_(lobby) {
    setWindowTitle(QStringLiteral("囲碁、将棋選択画面"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);

    page_ = new QTextBrowser(this);
    page_->setObjectName(QStringLiteral("pageView"));
    // Links are not followed and both scroll bars are off, so the page acts as a fixed panel;
    // content taller than the view is cut off rather than scrolled.
    page_->setOpenLinks(false);
    page_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page_->setHtml(clubPage());

    // Each button shows only a picture loaded from the path lobby_.programFile gives, on the
    // window's background colour. Its text is empty, so the accessible name set below is its only
    // label.
    auto makeButton = [this](const char* name, const QString& picture) {
        auto* b = new THButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString());
        b->setColor(kBackground);
        b->setPicture(QPixmap(lobby_.programFile(picture)));
        return b;
    };
    goButton_ = makeButton("goButton", QStringLiteral("img/igobo.jpg"));
    goButton_->setAccessibleName(QStringLiteral("囲碁"));
    shogiButton_ = makeButton("shogiButton", QStringLiteral("img/shougibo.jpg"));
    shogiButton_->setAccessibleName(QStringLiteral("将棋"));
    // The room value passes through int into choose and is cast back to Room there.
    connect(goButton_, &QAbstractButton::clicked, this, [this] { choose(static_cast<int>(Room::Go)); });
    connect(shogiButton_, &QAbstractButton::clicked, this, [this] { choose(static_cast<int>(Room::Shogi)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(page_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(goButton_);
    row->addSpacing(24);
    row->addWidget(shogiButton_);
    row->addStretch();
    layout->addLayout(row);
    resize(600, 420);
}

void TGameSelectForm::showForChoice() {
    guard_ = false;
    show();
    raise();
    activateWindow();
}

// The guard is set before chooseRoom runs, so a click that arrives during the call is also
// dropped.
void TGameSelectForm::choose(int roomCode) {
    if (guard_) return;
    guard_ = true;
    lobby_.chooseRoom(static_cast<Room>(roomCode));
}

}  // namespace lobby
