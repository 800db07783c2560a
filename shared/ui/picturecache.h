#pragma once
// Resampled pictures kept in the user's cache folder, so that a program does
// not decode and resample its large pictures (the board wood) at every start.
// An entry is keyed by the source file (path, size, modification time), the
// way it was made (a recipe name that changes whenever the resampling does)
// and the target size; it is written atomically and read back as raw pixels.
// A missing, stale or damaged entry is made again from the source. A folder
// keeps its newest entries only (kMaxEntries: the start pictures of every
// program, the boards' stones included).
#include <QByteArray>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "shared/pictures/image.h"

namespace ui {

class PictureCache {
public:
    static constexpr int kMaxEntries = 64;

    // Entries live in `folder`; an empty folder keeps nothing (every picture
    // is made afresh).
    // `salt` is part of every key: entries made under another salt are not
    // used.
    explicit PictureCache(QString folder, QByteArray salt = {});
    // The cache under the user's cache location ("pictures"), salted with the
    // running program file's size and time, so that a new build (whose
    // resampling may differ) never reads an older build's pictures.
    static const PictureCache& standard();
    // Whether entries are kept at all.
    bool keeps() const { return !folder_.isEmpty(); }

    // The picture `make` returns for `source` at width x height, from the cache
    // when a fresh entry is there. `make` runs on a miss; what it returns is
    // stored when it has exactly the asked size (a null picture is not).
    pictures::Image24 picture(const std::filesystem::path& source, std::string_view recipe, int width, int height,
                              const std::function<pictures::Image24()>& make) const;

    // The pixels `decode` makes of the JPEG file `source`, at the size its
    // frame header gives, from the cache when a fresh entry is there. Nothing
    // when the file is not a JPEG whose header gives its size (the caller
    // reads it its own way).
    std::optional<pictures::Image24> decodedJpeg(const std::filesystem::path& source, std::string_view recipe,
                                                 const std::function<pictures::Image24()>& decode) const;

    // The file an entry for these arguments lives in (empty when the source
    // cannot be read or nothing is kept).
    QString entryFile(const std::filesystem::path& source, std::string_view recipe, int width, int height) const;

private:
    QString folder_;
    QByteArray salt_;
};

}  // namespace ui
