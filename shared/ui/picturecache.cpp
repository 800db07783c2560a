/*
 * Keeps made pictures as files in a cache folder. Each file is named by a hash of a key built from
 * the program build, the recipe, the source file's path, size and modification time, and the
 * wanted size. `picture` finds the entry file and reads it when its header and length match
 * exactly; otherwise it calls `make` and stores a result of the right size. After each store, the
 * oldest `.pix` files beyond `kMaxEntries` are removed. `decodedJpeg` reads the frame size from
 * the head of a JPEG and goes through `picture` with it.
 */
#include "shared/ui/picturecache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <utility>
#include <vector>

#include "shared/pictures/jpeg.h"

namespace ui {
namespace {

constexpr char kMagic[8] = {'S', 'B', 'P', 'I', 'C', 'S', 'Z', '1'};

// What an entry must match: the source file as it is now, the recipe and the size.
QByteArray entryKey(const QByteArray& salt, const QFileInfo& info, std::string_view recipe, int width, int height) {
    // A source that changes in size or modification time gives a new key, so its old entry is
    // never read again.
    return salt + '\n' + QByteArray(recipe.data(), static_cast<qsizetype>(recipe.size())) + '\n' +
           info.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n' + QByteArray::number(width) + 'x' +
           QByteArray::number(height);
}

// An entry begins with the magic bytes, then the key's length as 32 bits in the machine's byte
// order, then the key itself.
QByteArray header(const QByteArray& key) {
    QByteArray h(kMagic, sizeof kMagic);
    const quint32 length = static_cast<quint32>(key.size());
    h.append(reinterpret_cast<const char*>(&length), sizeof length);
    h.append(key);
    return h;
}

// The entry's pixels when the file holds exactly this key and a whole picture.
pictures::Image24 readEntry(const QString& file, const QByteArray& key, int width, int height) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray expectedHeader = header(key);
    const qint64 rowBytes = qint64(width) * pictures::Image24::kBytesPerPixel;
    // The file must be exactly the header plus width × kBytesPerPixel × height bytes; a cut-short
    // or longer file counts as a miss.
    if (in.size() != expectedHeader.size() + rowBytes * height) return {};
    // The full key is compared byte for byte, so two keys whose hashes share a file name cannot
    // return each other's pixels.
    if (in.read(expectedHeader.size()) != expectedHeader) return {};
    pictures::Image24 image(width, height);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y)
        if (in.read(reinterpret_cast<char*>(image.row(y)), rowBytes) != rowBytes) return {};
    return image;
}

void writeEntry(const QString& file, const QByteArray& key, const pictures::Image24& image) {
    // Every failure here simply leaves the entry unwritten; the caller still has its picture.
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return;
    // `QSaveFile` renames into place only on commit, so a reader never meets a half-written entry.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(header(key));
    const qint64 rowBytes = qint64(image.width()) * pictures::Image24::kBytesPerPixel;
    for (int y = 0; y < image.height(); ++y)
        if (out.write(reinterpret_cast<const char*>(image.row(y)), rowBytes) != rowBytes) {
            out.cancelWriting();
            return;
        }
    if (!out.commit()) return;
    // Entries of other builds, sources and sizes are let go, oldest first.
    // Each entry's time is read once (a sorted directory listing reads them
    // over and over).
    std::vector<std::pair<qint64, QString>> entries;
    QDirIterator it(QFileInfo(file).absolutePath(), {QStringLiteral("*.pix")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.emplace_back(info.lastModified().toMSecsSinceEpoch(), info.absoluteFilePath());
    }
    // At or below the limit, nothing is removed.
    if (entries.size() <= std::size_t(PictureCache::kMaxEntries)) return;
    // The entry just written stays, whatever the clock's resolution.
    const QString written = QFileInfo(file).absoluteFilePath();
    // Orders the entries with the one just written first, then the rest newest first; the entries
    // past `kMaxEntries` in this order are the oldest, and they are removed.
    std::sort(entries.begin(), entries.end(), [&written](const auto& a, const auto& b) {
        if ((a.second == written) != (b.second == written)) return a.second == written;
        return a.first > b.first;
    });
    for (std::size_t i = PictureCache::kMaxEntries; i < entries.size(); ++i) QFile::remove(entries[i].second);
}

}  // namespace

PictureCache::PictureCache(QString folder, QByteArray salt) : folder_(std::move(folder)), salt_(std::move(salt)) {}

const PictureCache& PictureCache::standard() {
    // Built once. An empty folder, when there is no writable cache location, turns caching off
    // because `entryFile` then returns nothing.
    static const PictureCache cache(
        [] {
            const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            return base.isEmpty() ? QString() : base + QStringLiteral("/pictures");
        }(),
        [] {
            // The salt comes from the program file's size and modification time, so a rebuilt
            // program does not read entries another build made.
            const QFileInfo program(QCoreApplication::applicationFilePath());
            return QByteArray::number(program.size()) + ':' +
                   QByteArray::number(program.lastModified().toMSecsSinceEpoch());
        }());
    return cache;
}

QString PictureCache::entryFile(const std::filesystem::path& source, std::string_view recipe, int width,
                                int height) const {
    if (folder_.isEmpty()) return {};
    const QFileInfo info(QString::fromStdString(source.string()));
    // A missing source, or one that is not a regular file, has no entry.
    if (!info.isFile()) return {};
    // The name is the first 32 hex digits of the SHA-256 of the key, which is 128 bits.
    const QByteArray name =
        QCryptographicHash::hash(entryKey(salt_, info, recipe, width, height), QCryptographicHash::Sha256).toHex().left(32);
    return folder_ + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".pix");
}

pictures::Image24 PictureCache::picture(const std::filesystem::path& source, std::string_view recipe, int width,
                                        int height, const std::function<pictures::Image24()>& make) const {
    const QString file = entryFile(source, recipe, width, height);
    // With no entry file or an empty size, `make` runs and nothing is cached.
    if (file.isEmpty() || width < 1 || height < 1) return make();
    const QFileInfo info(QString::fromStdString(source.string()));
    const QByteArray key = entryKey(salt_, info, recipe, width, height);
    if (pictures::Image24 cached = readEntry(file, key, width, height); !cached.isNull()) return cached;
    pictures::Image24 made = make();
    // Only a picture of exactly the asked size is stored, since `readEntry` expects width × height
    // pixels.
    if (!made.isNull() && made.width() == width && made.height() == height) writeEntry(file, key, made);
    return made;
}

std::optional<pictures::Image24> PictureCache::decodedJpeg(const std::filesystem::path& source, std::string_view recipe,
                                                          const std::function<pictures::Image24()>& decode) const {
    // The frame header of any ordinary file lies well within this.
    constexpr qint64 kHeadBytes = 64 * 1024;
    QFile in(QString::fromStdString(source.string()));
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reads at most `kHeadBytes`; the file is closed before any decoding.
    const QByteArray head = in.read(kHeadBytes);
    in.close();
    const std::optional<pictures::PictureSize> size = pictures::jpegFrameSize(
        std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), static_cast<std::size_t>(head.size())));
    // When no frame size is found in the head, `decode` is never called.
    if (!size) return std::nullopt;
    // The size taken from the header becomes part of the key, so a decoded result of any other
    // size is returned but not stored.
    return picture(source, recipe, size->width, size->height, decode);
}

}  // namespace ui
