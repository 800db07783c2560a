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
