#pragma once
// The floating player panels of both board programs: a small borderless,
// always-on-top, half-transparent window per player, with two layouts (full and
// compact) over background pictures, dragged with the mouse anywhere on it.
// TFormBPanel (BUnit) and TFormWPanel (WUnit) are the two classes the programs
// create; this is what they share. The programs decide the texts.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QLabel;

namespace boardui {

// Which board program's texts the panel starts with.
enum class BoardGame { Go, Shogi };

// The panel picture of one layout, painted behind its labels.
class PanelPicture : public QWidget {
    Q_OBJECT
public:
    PanelPicture(QSize size, QColor fallback, QWidget* parent = nullptr);
    // A picture of another size is drawn scaled; a null one leaves the fallback colour.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QColor fallback_;
};

class PlayerPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool ChangeFLG READ ChangeFLG WRITE setChangeFLG)
public:
    static constexpr QSize kFullSize{184, 90};
    static constexpr QSize kCompactSize{177, 30};
    // The window's alpha, of 255.
    static constexpr int kAlpha = 200;
    // Lines of the full layout below the name line.
    static constexpr int kInfoLines = 3;

    // ChangeFLG: true shows the compact layout and hides the full one, false the
    // reverse; the window takes the size of the layout shown.
    bool ChangeFLG() const { return compact_; }
    void setChangeFLG(bool compact);

    // The name line of both layouts.
    void setNameLine(const QString& text);
    QString nameLine() const;
    // The compact layout's own name line, when it differs (the Go panels show
    // "---" there until the game names the players).
    void setCompactNameLine(const QString& text);
    QString compactNameLine() const;
    // Lines 0..2 of the full layout below the name (Go: time, periods,
    // prisoners; Shogi: elapsed time, periods, remaining time).
    void setInfoLine(int line, const QString& text);
    QString infoLine(int line) const;
    void setInfoVisible(int line, bool visible);
    bool infoVisible(int line) const;
    // The compact layout's second line.
    void setSummary(const QString& text);
    QString summary() const;

    // The side to move shows its name lines in bold (Shogi).
    void setToMove(bool toMove);
    bool toMove() const { return toMove_; }

    // The saved position: where the panel was placed or dropped last. The
    // program reads it at exit.
    QPoint savedPosition() const { return saved_; }
    bool hasSavedPosition() const { return placed_; }
    // Moves the panel and makes that the saved position.
    void placeAt(QPoint topLeft);
    // Moves the panel by an offset (the main window was dragged).
    void shiftBy(QPoint offset) { placeAt(pos() + offset); }

    // The window a key pressed in the panel, or the panel appearing, gives the focus to.
    void setFocusTarget(QWidget* target) { focusTarget_ = target; }

    // The background pictures, as loaded (null when the file is missing).
    const QImage& fullPicture() const;
    const QImage& compactPicture() const;
    QLabel* nameLabel(bool compact) const { return compact ? compactName_ : fullName_; }
    QLabel* infoLabel(int line) const;
    QLabel* summaryLabel() const { return summary_; }

signals:
    // A drag ended: the new saved position.
    void positionStored(QPoint topLeft);

protected:
    // `side` 0 for Black / the first player, 1 for White / the second; the
    // pictures come from "Img" below `programFolder`.
    PlayerPanel(BoardGame game, int side, const QString& programFolder, QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void giveFocusAway();

private:
    QLabel* addLabel(QWidget* into, QRect geometry, const QString& text, QColor colour);
    void fitText(QLabel* label);

    PanelPicture* full_;
    PanelPicture* compactLayout_;
    QLabel* fullName_;
    QLabel* info_[kInfoLines];
    QLabel* compactName_;
    QLabel* summary_;
    bool compact_ = false;
    bool toMove_ = false;
    bool dragging_ = false;
    QPoint dragFrom_;
    QPoint saved_;
    bool placed_ = false;
    QPointer<QWidget> focusTarget_;
};

// Marks the side to move: bold name lines on `toMove`, regular on `other`.
void markSideToMove(PlayerPanel& toMove, PlayerPanel& other);

// A saved position brought onto the screen (the Shogi program's rule): a
// negative coordinate becomes 0; a panel reaching past the right or bottom edge
// is moved back so that its edge lies on the screen's edge.
QPoint keepOnScreen(QPoint saved, QSize panel, QSize screen);

}  // namespace boardui
