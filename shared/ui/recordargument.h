#pragma once
// A board program's command-line argument is normally the game topic from the
// lobby. A file manager's "open with" passes the path of a record instead: an
// argument that names an existing file is taken as a record to open in record
// mode.
#include <QFileInfo>
#include <QString>

namespace ui {

inline bool namesRecordFile(const QString& argument) {
    return !argument.isEmpty() && QFileInfo(argument).isFile();
}

}  // namespace ui
