#pragma once
// Standard icons made when they are first drawn. A standard icon reads and
// decodes every size of its picture as it is made; the windows of a program
// are all made at start, and most of their icons are not drawn until much
// later, if ever.
#include <QIcon>
#include <QStyle>

namespace ui {

// The application style's standard icon `which`, made at its first use.
QIcon lazyStandardIcon(QStyle::StandardPixmap which);

}  // namespace ui
