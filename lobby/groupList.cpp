/*
 * Shows the watch list: a top-most window whose grid gets one row per game row text, with the
 * game's topic in a hidden first column. Double-clicking a row or pressing 観戦 passes that topic to
 * the session's watch and hides the window; the cancel button only hides it.
 */
#include "lobby/groupList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "lobby/gamelist.h"
#include "lobby/roomsession.h"

namespace lobby {

TMessForm3::TMessForm3(RoomSession& session)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), session_(session) {
    setObjectName(QStringLiteral("watchList"));
    setWindowTitle(QStringLiteral("対局観戦選択"));
    grid_ = new QTableWidget(0, 7);
    grid_->setHorizontalHeaderLabels({QString(), QStringLiteral("黒名前"), QStringLiteral("黒段位"),
                                      QStringLiteral("白名前"), QStringLiteral("白段位"), QStringLiteral("経過時間"),
                                      QStringLiteral("手数")});
    // Column 0 has width 0 and is hidden; the minimum width is the sum of the six visible widths
    // plus a margin.
    const int widths[] = {0, 80, 50, 80, 50, 60, 40};
    for (int i = 0; i < 7; ++i) grid_->setColumnWidth(i, widths[i]);
    // The topic stays in the row so watchClicked can read it from column 0.
    grid_->setColumnHidden(0, true);  // the topic
    grid_->verticalHeader()->hide();
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setMinimumWidth(80 + 50 + 80 + 50 + 60 + 40 + 24);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &TMessForm3::watchClicked);
    watch_ = new QPushButton(QStringLiteral("観戦"));
    cancel_ = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    connect(watch_, &QPushButton::clicked, this, &TMessForm3::watchClicked);
    connect(cancel_, &QPushButton::clicked, this, &QWidget::hide);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(watch_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("  対局を選択して下さい。")));
    layout->addWidget(grid_);
    layout->addLayout(buttons);
    resize(420, 260);
}

void TMessForm3::showRows(const std::vector<std::string>& rows) {
    // clearContents drops the previous items, and setRowCount then sizes the grid to the new rows.
    grid_->clearContents();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        std::vector<std::string> cells = gameListCells(rows[static_cast<std::size_t>(r)]);
        // Cells past the seventh (a name holding a comma) are not shown.
        for (int c = 0; c < 7 && c < static_cast<int>(cells.size()); ++c)
            grid_->setItem(r, c, new QTableWidgetItem(QString::fromStdString(cells[static_cast<std::size_t>(c)])));
    }
    // Only a window not yet shown is centred on its screen; one already open keeps the position
    // the member gave it.
    if (!isVisible()) {
        if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    show();
    raise();
}

void TMessForm3::watchClicked() {
    const int row = grid_->currentRow();
    // A current row alone is not enough: the grid must also have a selection, so nothing is
    // watched when no row is selected.
    if (row >= 0 && grid_->selectionModel()->hasSelection()) {
        if (QTableWidgetItem* topic = grid_->item(row, 0)) session_.watch(topic->text().toStdString());
    }
    // The window hides whether or not a game was chosen.
    hide();
}

}  // namespace lobby
