/*
 * Builds the member window for one game topic and keeps it in step with the room session. TForm2
 * holds only the topic string and looks its Game up again through game() on each use, so every
 * handler checks for a missing game. refresh() reads the game's form state, fills the profile or
 * conditions page, and shows, hides and places both the window and its TWaitForm. User actions
 * travel the other way, as RoomSession calls keyed by the topic. The filling_ flag marks refresh's
 * own writes to widgets so they are not taken as user edits.
 */
#include "lobby/CUnit2.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "lobby/roomsession.h"
#include "shared/protocol/frames.h"
#include "shared/protocol/memberrecord.h"

namespace lobby {

namespace {

// Converts with an explicit length, so the view need not be null-terminated and embedded bytes are
// kept.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Clears first, so refilling a box on every refresh never appends duplicates; the first item added
// becomes current, and an empty list leaves the index at -1.
void fillList(QComboBox* box, const std::vector<std::string>& items) {
    box->clear();
    for (const std::string& item : items) box->addItem(qs(item));
}

// Centres on the available area of the widget's own screen; with no screen the widget stays where
// it is.
void centre(QWidget* w) {
    if (QScreen* screen = w->screen()) w->move(screen->availableGeometry().center() - w->rect().center());
}

}  // namespace

// The Qt::Dialog flag makes this child open as its own small window over TForm2 rather than inside
// its layout; it is placed by fixed geometry, not a layout.
TWaitForm::TWaitForm(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("送信確認"));
    setFixedSize(200, 100);
    auto* text = new QLabel(QStringLiteral("対局条件確認中です。\nしばらくお待ち下さい。"), this);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text->setGeometry(0, 15, 200, 30);
    cancel_ = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel_->setGeometry(75, 45 + 10, 50, 25);
}

// Both pages are built once here and switched through pages_; the fixed-size constraint holds the
// window at its layout's size hint, so the user cannot resize it.
TForm2::TForm2(RoomSession& session, std::string topic)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session), topic_(std::move(topic)) {
    setObjectName(QStringLiteral("memberWindow"));
    setWindowTitle(QStringLiteral("情報"));
    pages_ = new QStackedWidget;
    buildProfilePage();
    buildConditionsPage();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    wait_ = new TWaitForm(this);
    // Cancelling the wait withdraws the offer for this topic; the button hides nothing itself.
    connect(wait_->cancelButton(), &QPushButton::clicked, this, [this] { session_.withdraw(topic_); });
}

TForm2::~TForm2() = default;

// Looked up by topic on every call and null once the session has no such game, so no Game pointer
// is kept across calls.
Game* TForm2::game() const { return session_.games().find(topic_); }

void TForm2::buildProfilePage() {
    profilePage_ = new QWidget;
    nameLabel_ = new QLabel;
    QFont big = nameLabel_->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    nameLabel_->setFont(big);
    rankLabel_ = new QLabel;
    rankLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusLabel_ = new QLabel;
    winsLabel_ = new QLabel;
    pointsLabel_ = new QLabel;
    pointsLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* namePanel = new QWidget;
    namePanel->setAutoFillBackground(true);
    auto* panel = new QGridLayout(namePanel);
    panel->addWidget(nameLabel_, 0, 0, 1, 2);
    panel->addWidget(rankLabel_, 1, 1);
    panel->addWidget(statusLabel_, 2, 0);
    panel->addWidget(winsLabel_, 3, 0);
    panel->addWidget(pointsLabel_, 3, 1);

    introduction_ = new QPlainTextEdit;
    introduction_->setFixedSize(320, 110);
    // Only user typing counts as an edit: refresh sets filling_ around setPlainText, which also
    // fires textChanged.
    connect(introduction_, &QPlainTextEdit::textChanged, this, [this] {
        if (!filling_) introEdited_ = true;
    });
    whisper_ = new QLineEdit;
    whisper_->setMaxLength(255);
    // The text is sent as it stands, empty text included, and the line is cleared afterwards.
    connect(whisper_, &QLineEdit::returnPressed, this, [this] {
        session_.whisperFromProfile(topic_, whisper_->text().toStdString());
        whisper_->clear();
    });
    mute_ = new QCheckBox(QStringLiteral("会話をミュートする"));
    // Connected to clicked, not toggled, so the setChecked call in fillProfile does not call back
    // into the session.
    connect(mute_, &QCheckBox::clicked, this, [this](bool on) {
        if (Game* g = game()) session_.setMuted(g->opponent, on);
    });
    // Hidden until fillProfile applies the form's transferShown.
    transfer_ = new QPushButton(QStringLiteral("転送"));
    transfer_->setVisible(false);
    connect(transfer_, &QPushButton::clicked, this, &TForm2::transferClicked);
    challenge_ = new QPushButton(QStringLiteral("対戦"));
    connect(challenge_, &QPushButton::clicked, this, [this] { session_.challengeFromProfile(topic_); });
    close_ = new QPushButton(QStringLiteral("閉じる"));
    connect(close_, &QPushButton::clicked, this, &TForm2::closeClicked);

    auto* whisperRow = new QHBoxLayout;
    whisperRow->addWidget(new QLabel(QStringLiteral("秘話")));
    whisperRow->addWidget(whisper_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mute_);
    buttons->addStretch();
    buttons->addWidget(transfer_);
    buttons->addWidget(challenge_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(profilePage_);
    layout->addWidget(namePanel);
    layout->addWidget(new QLabel(QStringLiteral("自己紹介")));
    layout->addWidget(introduction_);
    layout->addLayout(whisperRow);
    layout->addLayout(buttons);
    pages_->addWidget(profilePage_);
}

void TForm2::buildConditionsPage() {
    conditionsPage_ = new QWidget;
    firstLabel_ = new QLabel;
    secondLabel_ = new QLabel;
    firstName_ = new QLineEdit;
    secondName_ = new QLineEdit;
    for (QLineEdit* e : {firstName_, secondName_}) {
        e->setReadOnly(true);
        e->setMinimumWidth(180);
    }
    handicapLabel_ = new QLabel;
    komiLabel_ = new QLabel;
    boardSizeLabel_ = new QLabel(QStringLiteral("路盤"));
    handicap_ = new QComboBox;
    komi_ = new QComboBox;
    boardSize_ = new QComboBox;
    periods_ = new QComboBox;
    byoyomi_ = new QComboBox;
    time_ = new QComboBox;
    fillList(komi_, komiItems());
    fillList(boardSize_, boardSizeItems());
    fillList(periods_, periodItems());
    fillList(byoyomi_, byoyomiItems());
    fillList(time_, timeItems());
    // activated fires only on a user choice, not on setCurrentIndex, so fillConditions can set
    // indexes without reporting them as edits.
    for (QComboBox* box : {handicap_, komi_, periods_, byoyomi_, time_})
        connect(box, &QComboBox::activated, this, &TForm2::listChanged);
    connect(boardSize_, &QComboBox::activated, this, [this] {
        // A board size click hides 了承: the changed conditions must go back first.
        if (Game* g = game()) g->form.acceptShown = false;
        // acceptShown is cleared before listChanged, so the session already sees it as false when
        // it is told of the edit.
        listChanged();
    });

    accept_ = new QPushButton(QStringLiteral("了承"));
    send_ = new QPushButton(QStringLiteral("申込み"));
    cancel_ = new QPushButton(QStringLiteral("キャンセル"));
    connect(accept_, &QPushButton::clicked, this, [this] { session_.accept(topic_); });
    connect(send_, &QPushButton::clicked, this, [this] { session_.sendConditions(topic_); });
    connect(cancel_, &QPushButton::clicked, this, [this] { session_.decline(topic_); });

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(firstLabel_, row, 0);
    grid->addWidget(firstName_, row++, 1);
    grid->addWidget(secondLabel_, row, 0);
    grid->addWidget(secondName_, row++, 1);
    grid->addWidget(handicapLabel_, row, 0);
    grid->addWidget(handicap_, row++, 1);
    grid->addWidget(komiLabel_, row, 0);
    grid->addWidget(komi_, row++, 1);
    grid->addWidget(boardSizeLabel_, row, 0);
    grid->addWidget(boardSize_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("考慮回数")), row, 0);
    grid->addWidget(periods_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("考慮時間")), row, 0);
    grid->addWidget(byoyomi_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("持ち時間　各")), row, 0);
    grid->addWidget(time_, row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(accept_);
    buttons->addWidget(send_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(conditionsPage_);
    layout->addWidget(new QLabel(QStringLiteral("条件設定")));
    layout->addLayout(grid);
    layout->addLayout(buttons);
    pages_->addWidget(conditionsPage_);
}

// When the game is gone or closed, both the window and the wait window are hidden and nothing is
// filled.
void TForm2::refresh() {
    Game* g = game();
    if (!g || g->closed) {
        wait_->hide();
        hide();
        return;
    }
    // filling_ spans both fills, so any text changes they cause are not taken as user edits.
    filling_ = true;
    setWindowTitle(qs(g->form.caption));
    if (g->form.page == GameForm::Page::Profile) {
        fillProfile(*g);
        pages_->setCurrentWidget(profilePage_);
    } else if (g->form.page == GameForm::Page::Conditions) {
        fillConditions(*g);
        pages_->setCurrentWidget(conditionsPage_);
    }
    filling_ = false;
    if (g->form.visible) {
        // Placed only as it first appears, so later refreshes leave a window the user has moved
        // where it is; roomCorner is used only when it is set and the form asks for it, otherwise
        // the window is centred.
        if (!isVisible()) {
            adjustSize();
            if (g->form.atRoomCorner && roomCorner)
                move(roomCorner());
            else
                centre(this);
        }
        show();
        raise();
        activateWindow();
    } else {
        hide();
    }
    // The wait window is centred again on each refresh while the form is waiting.
    if (g->form.waiting) {
        centre(wait_);
        wait_->show();
        wait_->raise();
    } else {
        wait_->hide();
    }
}

void TForm2::fillProfile(const Game& g) {
    const MemberRow* row = session_.members().row(g.opponent);
    // Without a member row for the opponent, the page keeps whatever it showed before.
    if (!row) return;
    const bool own = g.opponent == session_.ownNumber();
    nameLabel_->setText(QStringLiteral("名前\t") + qs(row->name));
    rankLabel_->setText(QStringLiteral("段級位 ") + qs(row->rank.label));
    statusLabel_->setText(QStringLiteral("状態\t") + qs(row->status));
    pointsLabel_->setText(QString::number(row->rank.rating) + QStringLiteral("Point"));
    // winsLosses is read as wins,losses: "12,5" shows as 勝率 12勝5敗. With no comma the whole string
    // is shown unchanged, and an empty string gives an empty label.
    const QStringList parts = qs(row->winsLosses).split(',');
    if (parts.size() >= 2)
        winsLabel_->setText(QStringLiteral("勝率\t%1勝%2敗").arg(parts[0], parts[1]));
    else
        winsLabel_->setText(parts.value(0));
    mute_->setChecked(row->muted);
    // Once the user has typed, refreshes stop overwriting the text until closeClicked clears the
    // flag.
    if (!introEdited_) introduction_->setPlainText(qs(row->introduction));
    // Editable only on one's own profile. The base colour is the window colour when the profile is
    // one's own and the button colour otherwise.
    introduction_->setReadOnly(!own);
    QPalette pal = introduction_->palette();
    pal.setColor(QPalette::Base, own ? palette().color(QPalette::Window) : palette().color(QPalette::Button));
    introduction_->setPalette(pal);
    challenge_->setEnabled(!own && g.form.challengeEnabled);
    transfer_->setVisible(g.form.transferShown);
}

void TForm2::fillConditions(const Game& g) {
    const Conditions& c = g.form.conditions;
    const bool go = c.room == Room::Go;
    // In the go room the rows read 白 and 黒; any other room uses 先手 and 後手.
    firstLabel_->setText(go ? QStringLiteral("白") : QStringLiteral("先手"));
    secondLabel_->setText(go ? QStringLiteral("黒") : QStringLiteral("後手"));
    firstName_->setText(qs(c.firstLine()));
    secondName_->setText(qs(c.secondLine()));
    // Refilled on every refresh because its items depend on the room; the index is set only after
    // the refill.
    fillList(handicap_, go ? goHandicapItems() : shogiHandicapItems());
    handicap_->setCurrentIndex(c.handicap);
    komi_->setCurrentIndex(c.komi);
    // A size of 9 maps to index 0, 13 to index 1, and any other size to index 2, the reverse of
    // the mapping in listChanged.
    boardSize_->setCurrentIndex(c.boardSize == 9 ? 0 : c.boardSize == 13 ? 1 : 2);
    periods_->setCurrentIndex(c.periods);
    byoyomi_->setCurrentIndex(c.byoyomi);
    time_->setCurrentIndex(c.time);
    // On any go board but 19, the handicap and komi lists are hidden and their labels carry the
    // fixed choices instead; in shogi the komi and board size rows are hidden and the handicap row
    // is relabelled.
    const bool small = go && c.boardSize != 19;
    handicap_->setVisible(!small);
    komi_->setVisible(go && !small);
    komiLabel_->setVisible(go);
    boardSize_->setVisible(go);
    boardSizeLabel_->setVisible(go);
    if (go) {
        handicapLabel_->setText(small ? QStringLiteral("置石   なし") : QStringLiteral("置石"));
        komiLabel_->setText(small ? QStringLiteral("コミ   ５目半") : QStringLiteral("コミ"));
    } else {
        handicapLabel_->setText(QStringLiteral("手合割"));
    }
    accept_->setVisible(g.form.acceptShown);
    accept_->setEnabled(g.form.acceptEnabled);
    send_->setText(qs(g.form.sendText));
    send_->setEnabled(g.form.sendEnabled);
}

// Copies every list back into the game's conditions, not just the one that changed, then tells the
// session. A list with no selection gives -1, which is stored as 0. Board size index 0 gives 9, 1
// gives 13, and anything else, -1 included, gives 19.
void TForm2::listChanged() {
    if (filling_) return;
    Game* g = game();
    if (!g) return;
    Conditions& c = g->form.conditions;
    c.handicap = std::max(0, handicap_->currentIndex());
    c.komi = std::max(0, komi_->currentIndex());
    c.boardSize = boardSize_->currentIndex() == 0 ? 9 : boardSize_->currentIndex() == 1 ? 13 : 19;
    c.periods = std::max(0, periods_->currentIndex());
    c.byoyomi = std::max(0, byoyomi_->currentIndex());
    c.time = std::max(0, time_->currentIndex());
    session_.conditionsEdited(topic_);
}

// The introduction is sent only if it was edited since the last close; the flag is cleared first,
// so the next fill shows the session's text again.
void TForm2::closeClicked() {
    std::optional<std::string> intro;
    if (introEdited_) intro = introduction_->toPlainText().toStdString();
    introEdited_ = false;
    session_.closeProfile(topic_, intro);
}

void TForm2::transferClicked() {
    // An empty name means the choice was cancelled; a file that cannot be opened is dropped
    // without any message.
    QString name = chooseFile ? chooseFile() : QFileDialog::getOpenFileName(this, QStringLiteral("開く"));
    if (name.isEmpty()) return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return;
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (file.size() > static_cast<qint64>(protocol::kMaxMemberFileBytes)) {
        // The club passes files of up to 1 MB between members.
        session_.refuseFile(QStringLiteral("ファイルが大きすぎます。転送できるのは1MBまでです。"));
        return;
    }
    const QByteArray bytes = file.readAll();
    // Only the base file name goes with the bytes, and the bytes travel as a std::string of the
    // full size, so binary content is kept.
    session_.sendFile(topic_, QFileInfo(name).fileName().toStdString(), bytes.toStdString());
}

void TForm2::closeEvent(QCloseEvent* event) {
    // The close itself is always ignored. On the conditions page the title-bar close acts as
    // キャンセル, and on the profile page it acts as 閉じる.
    event->ignore();
    Game* g = game();
    if (!g) return;
    if (g->form.page == GameForm::Page::Conditions)
        session_.decline(topic_);
    else
        closeClicked();
}

}  // namespace lobby
