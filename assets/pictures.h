#pragma once
// The pictures of the program folder, painted procedurally with fixed seeds.
#include <QImage>
#include <QString>

namespace assetgen {

// Palette of a wood texture: early and late wood of the annual rings.
struct WoodTone {
    QColor early;
    QColor late;
};

// Wood with gently curved annual rings, fibres and slow tone changes.
QImage woodTexture(int width, int height, WoodTone tone, unsigned seed, double ringSpacing);

// Tileable woven tatami rush, `size` a multiple of 32.
QImage tatamiTexture(int size, QColor straw, unsigned seed);

// Go stones: the mask (white disc on black) and the stone pictures that fill it.
inline constexpr int kStoneSize = 128;
QImage stoneMask();
QImage blackStone();
QImage whiteStone(int variant);  // variant 0..2: three shell stripe patterns

// Shogi: the piece sheet and its mask sheet, 15 kinds by two facing rows of
// cell × cell blocks, 15 × cell wide and 2 × cell + 1 high.
inline constexpr int kPieceCell = 96;
QImage pieceSheet();
QImage pieceMaskSheet();

// One upright piece of kind 1..15 on transparency, cell × cell (for button motifs).
QImage pieceImage(int kind, int cell);

// Player panel backgrounds of the board programs: the full layout (184 × 90)
// and the compact one (177 × 30), for the Black (first) or White (second) player.
// The full layout is light paper under dark text with the side's stone in the
// upper right; the compact one a dark band for the white name line over a light
// band for the dark summary line.
inline constexpr int kPanelFullWidth = 184, kPanelFullHeight = 90;
inline constexpr int kPanelCompactWidth = 177, kPanelCompactHeight = 30;
QImage playerPanel(bool white, bool compact);

// Lobby picture-button faces and the login title.
enum class Face { LoginTitle, IdPassword, Connect, Record, Close, GoRoom, ShogiRoom, GoRecord, ShogiRecord };
QImage lobbyFace(Face face);

}  // namespace assetgen
