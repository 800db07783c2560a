#pragma once
// Reading a picture file of the program folder.
#include <QImage>
#include <QString>

namespace ui {

// The picture in the file at `path`, read by the reader its suffix names (a
// ".bmp" is read as BMP). Qt would otherwise load every image plugin it has
// to ask whether one of them reads BMP first. A file whose contents do not
// match its suffix is still read, by looking at its contents. A null image if
// the file is missing or unreadable.
QImage readImageFile(const QString& path);

}  // namespace ui
