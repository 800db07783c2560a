#pragma once
// The board pictures as the screen paints them. The boards draw into 24-bit
// pictures (pictures::Image24); painting one of those makes Qt convert every
// pixel to 32 bits on every paint. A screen picture is a 32-bit copy
// (QImage::Format_RGB32, opaque) that is brought up to date only where the
// 24-bit picture changed, so that a paint is a plain copy.
#include <QImage>

#include "shared/pictures/image.h"

namespace boardui {

// The pixel format screen pictures use.
inline constexpr QImage::Format kScreenFormat = QImage::Format_RGB32;

// Copies the rectangle `area` of `source` (clipped to it) into `screen` at the
// same place. `screen` is made anew, whole, when its size differs from the
// source's; a null source makes it null.
void copyToScreen(const pictures::Image24& source, pictures::Rect area, QImage& screen);
// Copies the whole picture.
void copyToScreen(const pictures::Image24& source, QImage& screen);

}  // namespace boardui
