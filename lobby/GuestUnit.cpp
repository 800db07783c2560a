#include "lobby/GuestUnit.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include "lobby/LOGIN.h"
#include "lobby/credentials.h"
#include "lobby/lobbyapp.h"
#include "lobby/messageUnit.h"

namespace lobby {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString itemText(const QListWidget* list, int unselected, std::string (*item)(int)) {
    int row = list->currentRow();
    if (row < 0 || !list->currentItem()->isSelected()) row = unselected;
    return qs(item(row));
}

int selectedIndex(const QListWidget* list) {
    int row = list->currentRow();
    return row >= 0 && list->currentItem()->isSelected() ? row : -1;
}

}  // namespace

TGuestForm::TGuestForm(Lobby& lobby) : lobby_(lobby) {
    setWindowTitle(QStringLiteral("ゲスト登録"));
    setFixedSize(440, 268);

    auto* nameLabel = new QLabel(QStringLiteral("ハンドルネーム"), this);
    nameLabel->setGeometry(14, 14, 100, 22);
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("nameField"));
    nameEdit_->setMaxLength(28);
    nameEdit_->setGeometry(118, 14, 190, 24);

    auto* goLabel = new QLabel(QStringLiteral("囲碁段級位"), this);
    goLabel->setGeometry(14, 46, 120, 20);
    goList_ = new QListWidget(this);
    goList_->setObjectName(QStringLiteral("goRanks"));
    goList_->setGeometry(14, 66, 140, 100);
    for (int i = 0; i < kGoRankCount; ++i) goList_->addItem(qs(goRankItem(i)));

    auto* shogiLabel = new QLabel(QStringLiteral("将棋段級位"), this);
    shogiLabel->setGeometry(168, 46, 120, 20);
    shogiList_ = new QListWidget(this);
    shogiList_->setObjectName(QStringLiteral("shogiRanks"));
    shogiList_->setGeometry(168, 66, 140, 100);
    for (int i = 0; i < kShogiRankCount; ++i) shogiList_->addItem(qs(shogiRankItem(i)));

    okButton_ = new QPushButton(QStringLiteral("ＯＫ"), this);
    okButton_->setGeometry(330, 66, 96, 30);
    cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton_->setGeometry(330, 104, 96, 30);

    confirm_ = new QLabel(this);
    confirm_->setObjectName(QStringLiteral("confirmationPanel"));
    confirm_->setAutoFillBackground(true);
    confirm_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    confirm_->setMargin(10);
    confirm_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    confirm_->resize(316, 170);
    confirm_->hide();

    connect(okButton_, &QPushButton::clicked, this, &TGuestForm::okClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &TGuestForm::cancelClicked);
    connect(nameEdit_, &QLineEdit::returnPressed, goList_, [this] { goList_->setFocus(); });
    goList_->installEventFilter(this);
    shogiList_->installEventFilter(this);
    setTabOrder(nameEdit_, goList_);
    setTabOrder(goList_, shogiList_);
    setTabOrder(shogiList_, okButton_);
    setTabOrder(okButton_, cancelButton_);
}

bool TGuestForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == goList_) {
                shogiList_->setFocus();
                return true;
            }
            if (watched == shogiList_) {
                okButton_->setFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TGuestForm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPointSize(11);
    painter.setFont(font);
    painter.setPen(Qt::red);
    // The notice sits at fixed places below the lists; y is the top of each line.
    auto line = [&](int x, int y, const QString& text) {
        painter.drawText(QRect(x, y, width() - x, 20), Qt::AlignLeft | Qt::AlignTop, text);
    };
    line(14, 174, QStringLiteral("●注意：段級位に相違があると当社が判断した場合、"));
    line(74, 191, QStringLiteral("段級位の変更、もしくは接続の拒否を行う"));
    line(74, 208, QStringLiteral("場合がございます。あらかじめご了承ください。"));
    line(74, 225, QStringLiteral("また、何も選択していない状態では10級に"));
    line(74, 242, QStringLiteral("認定されます。"));
}

void TGuestForm::okClicked() {
    const QString name = nameEdit_->text().trimmed();
    if (name.isEmpty()) {
        lobby_.showMessage(QStringLiteral("注意"), QStringLiteral("名前を入力して下さい！"));
        return;
    }
    if (!confirm_->isVisible()) {
        confirm_->move(0, 0);
        QString text = qs(guestConfirmation(nameEdit_->text().toStdString(),
                                            itemText(goList_, kGoRankUnselected, goRankItem).toStdString(),
                                            itemText(shogiList_, kShogiRankUnselected, shogiRankItem).toStdString()));
        confirm_->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        confirm_->show();
        confirm_->raise();
        return;
    }
    lobby_.loginForm()->startGuestRegistration(nameEdit_->text(), qs(goRankCode(selectedIndex(goList_))),
                                               qs(shogiRankCode(selectedIndex(shogiList_))));
    close();
}

void TGuestForm::cancelClicked() {
    if (confirm_->isVisible()) {
        confirm_->hide();
        return;
    }
    lobby_.endProgram();
}

void TGuestForm::closeEvent(QCloseEvent* event) {
    lobby_.messages().closeAll();
    QWidget::closeEvent(event);
}

}  // namespace lobby
