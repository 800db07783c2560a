#pragma once
// The watch list: the games in progress as the server listed them; the member
// picks one to watch.
#include <QWidget>

#include <string>
#include <vector>

class QPushButton;
class QTableWidget;

namespace lobby {

class RoomSession;

class TMessForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TMessForm3(RoomSession& session);

    // Fills the grid from the session's rows and shows the window.
    void showRows(const std::vector<std::string>& rows);

    QTableWidget* grid() const { return grid_; }
    QPushButton* watchButton() const { return watch_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void watchClicked();

    RoomSession& session_;
    QTableWidget* grid_;
    QPushButton* watch_;
    QPushButton* cancel_;
};

}  // namespace lobby
