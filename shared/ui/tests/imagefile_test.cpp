/*
 * Checks ui::readImageFile against files written by QImage. Each name and format must read back to
 * the same 7 by 5 sample, whether the suffix is lower case, upper case, wrong or missing. A
 * missing or damaged file must give a null image.
 */
#include "shared/ui/imagefile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage sample() {
    QImage img(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixelColor(x, y, QColor(x * 30, y * 50, 200 - x * y));
    return img;
}

TEST(ReadImageFile, ReadsByItsSuffixAndFallsBackToItsContents) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        const char* writtenAs;
    } cases[] = {
        {"panel.bmp", "BMP"},
        {"PANEL2.BMP", "BMP"},
        {"board.png", "PNG"},
        {"really-a-png.bmp", "PNG"},  // the contents decide when the suffix is wrong
        {"no-suffix", "BMP"},
    };
    const QImage expected = sample();
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(expected.save(path, c.writtenAs)) << c.name;
        const QImage read = ui::readImageFile(path);
        ASSERT_FALSE(read.isNull()) << c.name;
        // The read picture may come back in another pixel format, so it is converted to the
        // sample's format before comparing.
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), expected) << c.name;
    }
}

TEST(ReadImageFile, MissingOrDamagedFileGivesANullImage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(ui::readImageFile(dir.filePath("missing.bmp")).isNull());
    QFile damaged(dir.filePath("damaged.bmp"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file starts with the BMP signature, so both its name and its first bytes say BMP, yet
    // the rest cannot be decoded.
    damaged.write("BM this is not a picture");
    damaged.close();
    EXPECT_TRUE(ui::readImageFile(damaged.fileName()).isNull());
}

}  // namespace
