// The login window's pictures come from the picture cache when it holds them;
// what is shown is always exactly what QPixmap(file) shows, and a changed file
// is read again.
#include <gtest/gtest.h>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

#include "lobby/facepicture.h"
#include "shared/ui/picturecache.h"

namespace lobbytest {
namespace {

using lobby::PictureSize;

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

TEST(JpegFrameSize, ReadsTheFrameHeaderAndRefusesWhatIsNotOne) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> head;
        std::optional<PictureSize> size;
    } cases[] = {
        {"baseline frame first", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 100, 1, 144, 3, 1, 0x22, 0}),
         PictureSize{400, 100}},
        {"an application segment and fill bytes before a progressive frame",
         bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xFF, 0xFF, 0xC2, 0, 11, 8, 0, 48, 0, 160, 3}),
         PictureSize{160, 48}},
        {"a Huffman table is not a frame",
         bytes({0xFF, 0xD8, 0xFF, 0xC4, 0, 7, 0, 0, 9, 0, 9, 0xFF, 0xC1, 0, 11, 8, 0, 2, 0, 3, 1}),
         PictureSize{3, 2}},
        {"height given later in the data", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 1, 144, 3}), std::nullopt},
        {"scan before any frame", bytes({0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 2, 3, 4, 5, 6}), std::nullopt},
        {"frame header cut short", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0}), std::nullopt},
        {"segment longer than the bytes", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 1, 2, 3}), std::nullopt},
        {"a length below two", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 1, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1}),
         std::nullopt},
        {"garbage where a marker belongs", bytes({0xFF, 0xD8, 0x12, 0xC0, 0, 11, 8, 0, 1, 0, 1}), std::nullopt},
        {"a PNG", bytes({0x89, 'P', 'N', 'G', 13, 10, 26, 10}), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lobby::jpegFrameSize(c.head), c.size) << c.what;
}

class FacePicture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A picture with detail in every pixel, so that any slip in the pixels shows.
    static QImage pattern(int width, int height, int seed, QImage::Format format = QImage::Format_RGB32) {
        QImage img(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixelColor(x, y, QColor((x * 7 + seed) % 256, (y * 13 + x * seed) % 256, (x * y + seed) % 256));
        return img.convertToFormat(format);
    }

    static void expectSame(const QPixmap& shown, const QString& file) {
        const QImage expected = QPixmap(file).toImage();
        const QImage got = shown.toImage();
        ASSERT_EQ(got.isNull(), expected.isNull()) << file.toStdString();
        EXPECT_EQ(got.size(), expected.size()) << file.toStdString();
        EXPECT_EQ(got.format(), expected.format()) << file.toStdString();
        EXPECT_TRUE(got == expected) << file.toStdString();
    }

    QTemporaryDir dir;
};

TEST_F(FacePicture, TheLoginPicturesFromTheCacheAreTheOnesQtShows) {
    const ui::PictureCache cache(path("cache"), "build-1");
    const QString img = QStringLiteral(SUIBAN_BIN_DIR "/img/");
    for (const char* name : {"Logintitle.jpg", "setuzokuji.jpg", "kifuji.jpg", "endji.jpg", "Idpassji.jpg"}) {
        const QString file = img + QString::fromLatin1(name);
        ASSERT_TRUE(QFile::exists(file)) << name;
        const QPixmap decoded = lobby::facePicture(file, cache);  // decoded and stored
        const QPixmap stored = lobby::facePicture(file, cache);  // read back
        expectSame(decoded, file);
        expectSame(stored, file);
    }
    // One entry per picture, read back rather than made again.
    EXPECT_EQ(QDir(path("cache")).entryList({QStringLiteral("*.pix")}, QDir::Files).size(), 5);
}

TEST_F(FacePicture, OtherKindsOfPicturesAndMissingFilesShowAsQtReadsThem) {
    const ui::PictureCache cache(path("cache"), "build-1");
    ASSERT_TRUE(pattern(37, 21, 3).save(path("colour.jpg"), "JPG", 90));
    ASSERT_TRUE(pattern(40, 30, 5, QImage::Format_Grayscale8).save(path("grey.jpg"), "JPG", 90));
    ASSERT_TRUE(pattern(16, 9, 7).save(path("png-named.jpg"), "PNG"));
    {
        QFile cut(path("cut.jpg"));
        QFile whole(path("colour.jpg"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(whole.size() / 2));
    }
    for (const char* name : {"colour.jpg", "grey.jpg", "png-named.jpg", "cut.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        expectSame(lobby::facePicture(path(name), cache), path(name));
        expectSame(lobby::facePicture(path(name), cache), path(name));
    }
    // Without a cache folder the picture is simply read.
    expectSame(lobby::facePicture(path("colour.jpg"), ui::PictureCache(QString())), path("colour.jpg"));
}

TEST_F(FacePicture, AChangedFileIsReadAgain) {
    const ui::PictureCache cache(path("cache"), "build-1");
    const QString file = path("face.jpg");
    ASSERT_TRUE(pattern(60, 20, 1).save(file, "JPG", 90));
    expectSame(lobby::facePicture(file, cache), file);
    // The same size and name, other pixels, a later time.
    ASSERT_TRUE(pattern(60, 20, 99).save(file, "JPG", 90));
    QFile touched(file);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    expectSame(lobby::facePicture(file, cache), file);
}

}  // namespace
}  // namespace lobbytest
