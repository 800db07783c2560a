#pragma once
// Standard icons made when they are first drawn. A standard icon reads and
// decodes every size of its picture as it is made; the windows of a program
// are all made at start, and most of their icons are not drawn until much
// later, if ever.
//
// The toolbars' icons are drawn at first paint, so their usual sizes come
// ready-made: the build draws each of `kStripIcons` at each of
// `kStripSizes` into one picture per size (`stripFileName`) in the program
// folder's Img folder, and an icon asked for at such a size takes its square
// from there. An icon narrower or lower than its square lies in the middle of
// it. Other sizes, and every icon when the strip is missing or damaged, come
// from the style as before.
//
// A strip file holds the pixels as Qt keeps them for drawing, so that reading
// it decodes nothing: the 8 bytes of kStripMagic; the icon count and the
// square's size (32-bit, little-endian); each icon's own width and height
// (16-bit, little-endian; 0 x 0 for an icon left out, which the style then
// makes); then size rows of size x count pixels, each the
// 4 bytes of a premultiplied ARGB value (QImage::Format_ARGB32_Premultiplied)
// in little-endian order.
#include <QIcon>
#include <QString>
#include <QStyle>

namespace ui {

inline constexpr QStyle::StandardPixmap kStripIcons[] = {
    QStyle::SP_DialogOpenButton,    QStyle::SP_DialogSaveButton,    QStyle::SP_FileDialogDetailedView,
    QStyle::SP_BrowserReload,       QStyle::SP_DialogHelpButton,    QStyle::SP_ArrowBack,
    QStyle::SP_MediaSkipForward,    QStyle::SP_DialogCancelButton,  QStyle::SP_DialogApplyButton,
    QStyle::SP_MediaStop,           QStyle::SP_FileDialogInfoView,  QStyle::SP_DialogResetButton,
    QStyle::SP_DialogCloseButton,   QStyle::SP_MediaSkipBackward,   QStyle::SP_MediaSeekBackward,
    QStyle::SP_ArrowLeft,           QStyle::SP_ArrowRight,          QStyle::SP_MediaSeekForward,
    QStyle::SP_FileIcon,            QStyle::SP_FileDialogListView,  QStyle::SP_FileDialogContentsView,
    QStyle::SP_DirIcon,             QStyle::SP_DialogYesButton,
};
inline constexpr int kStripSizes[] = {16, 20, 22, 24};

// "icons22.argb" for 22: the strip of that size, one square per icon of
// kStripIcons from left to right.
inline QString stripFileName(int size) { return QStringLiteral("icons%1.argb").arg(size); }
inline constexpr char kStripMagic[8] = {'S', 'B', 'I', 'C', 'O', 'N', 'S', '1'};

// The application style's standard icon `which`, made at its first use.
// `pictureFolder` holds the strips; empty means the Img folder beside the
// running program.
QIcon lazyStandardIcon(QStyle::StandardPixmap which, const QString& pictureFolder = {});

// Puts the application's style behind one whose standard icons are all made
// at their first use, so that Qt's own widgets (the toolbars' extension
// buttons, the menu bar) do not decode their icons at start either. Call once
// after the QApplication exists and before the first window is made.
void useLazyStandardIcons();

}  // namespace ui
