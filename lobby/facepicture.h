#pragma once
// The pictures of the login window (title, button faces) as QPixmap(file) shows
// them. A JPEG's decoded pixels are kept in the picture cache, so that a start
// reads raw rows instead of loading Qt's image plugins and decoding; the entry
// is keyed by the file's path, size and time, so a changed file is decoded again.
#include <QPixmap>
#include <QString>

namespace ui {
class PictureCache;
}

namespace lobby {

// The picture in `file`, the same as QPixmap(file). With a cache that keeps
// entries, a JPEG's pixels come from it when it holds them and are stored when
// it does not; anything else is read by Qt as it stands.
QPixmap facePicture(const QString& file, const ui::PictureCache& cache);

}  // namespace lobby
