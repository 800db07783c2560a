#pragma once
// The room selection window: the club's page above two picture buttons, 囲碁 and
// 将棋. A one-click guard lets only the first click act until the room has been
// entered or the attempt has ended.
#include <QWidget>

class QTextBrowser;

namespace lobby {

class Lobby;
class THButton;

class TGameSelectForm : public QWidget {
    Q_OBJECT
public:
    explicit TGameSelectForm(Lobby& lobby);

    // Shows the window with the guard reset.
    void showForChoice();
    void resetGuard() { guard_ = false; }
    bool guarded() const { return guard_; }

    THButton* goButton() const { return goButton_; }
    THButton* shogiButton() const { return shogiButton_; }
    QTextBrowser* pageView() const { return page_; }

    // The club page shown above the buttons (generated; nothing is fetched).
    static QString clubPage();

private:
    void choose(int roomCode);

    Lobby& lobby_;
    QTextBrowser* page_;
    THButton* goButton_;
    THButton* shogiButton_;
    bool guard_ = false;
};

}  // namespace lobby
