#include "shared/ui/picturecache.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "shared/pictures/load.h"
#include "shared/pictures/stretchf.h"

namespace {

using pictures::Image24;

// A picture with detail in every pixel, so that any resampling slip shows.
void writeJpeg(const QString& file, int width, int height, int seed) {
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixelColor(x, y, QColor((x * 7 + seed) % 256, (y * 13 + x * seed) % 256, (x * y + seed) % 256));
    ASSERT_TRUE(img.save(file, "JPG", 90));
}

// Decoding and resampling afresh: what the cache must give back.
Image24 fresh(const QString& file, int width, int height) {
    const pictures::LoadResult r = pictures::loadPicture(file.toStdString());
    EXPECT_TRUE(r.ok()) << r.detail;
    return pictures::stretchf(r.image.view(), width, height);
}

class PictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        source = dir.filePath("board.jpg");
        writeJpeg(source, 300, 200, 1);
    }

    // Asks the cache for the source at width x height, counting the misses.
    Image24 ask(const ui::PictureCache& cache, int width, int height) {
        return cache.picture(source.toStdString(), "test-stretchf", width, height, [&] {
            ++made;
            return fresh(source, width, height);
        });
    }

    QTemporaryDir dir;
    QString source;
    int made = 0;
};

TEST_F(PictureCacheTest, StoredPictureEqualsAFreshlyScaledOne) {
    const ui::PictureCache cache(dir.filePath("cache"), "build-1");
    for (const auto& [w, h] : {std::pair{123, 77}, std::pair{300, 200}, std::pair{601, 411}, std::pair{1, 1}}) {
        made = 0;
        const Image24 first = ask(cache, w, h);
        ASSERT_EQ(made, 1);
        EXPECT_TRUE(QFile::exists(cache.entryFile(source.toStdString(), "test-stretchf", w, h)));
        const Image24 second = ask(cache, w, h);
        EXPECT_EQ(made, 1) << w << "x" << h << " was made again";
        ASSERT_EQ(second.width(), w);
        ASSERT_EQ(second.height(), h);
        EXPECT_TRUE(second == fresh(source, w, h)) << w << "x" << h;
        EXPECT_TRUE(second == first);
    }
}

TEST_F(PictureCacheTest, ChangedSourceOrOtherBuildIsMadeAgain) {
    const ui::PictureCache cache(dir.filePath("cache"), "build-1");
    ask(cache, 150, 100);
    ASSERT_EQ(made, 1);

    // Another salt (another build) does not read this build's entry.
    const ui::PictureCache other(dir.filePath("cache"), "build-2");
    ask(other, 150, 100);
    EXPECT_EQ(made, 2);

    // A new source file of another size gives the new picture, not the old.
    writeJpeg(source, 320, 240, 7);
    const Image24 changed = ask(cache, 150, 100);
    EXPECT_EQ(made, 3);
    EXPECT_TRUE(changed == fresh(source, 150, 100));
    ask(cache, 150, 100);
    EXPECT_EQ(made, 3);
}

TEST_F(PictureCacheTest, DamagedEntryIsMadeAgain) {
    const ui::PictureCache cache(dir.filePath("cache"), "build-1");
    ask(cache, 90, 60);
    const QString entry = cache.entryFile(source.toStdString(), "test-stretchf", 90, 60);
    QFile original(entry);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray whole = original.readAll();
    original.close();

    struct Damage {
        const char* what;
        QByteArray bytes;
    };
    QByteArray wrongMagic = whole;
    wrongMagic[0] = 'X';
    for (const Damage& d : {Damage{"truncated", whole.left(whole.size() - 1)}, Damage{"too long", whole + "x"},
                            Damage{"wrong magic", wrongMagic}, Damage{"empty", QByteArray()}}) {
        // Each miss writes the entry again, so every damage starts from a new file.
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(d.bytes);
        file.close();
        made = 0;
        const Image24 got = ask(cache, 90, 60);
        EXPECT_EQ(made, 1) << d.what;
        EXPECT_TRUE(got == fresh(source, 90, 60)) << d.what;
    }
}

TEST_F(PictureCacheTest, FolderKeepsTheNewestEntriesOnly) {
    const ui::PictureCache cache(dir.filePath("cache"), "build-1");
    const int last = 10 + ui::PictureCache::kMaxEntries + 14;
    for (int w = 10; w <= last; ++w) ask(cache, w, 10);
    const QStringList kept = QDir(dir.filePath("cache")).entryList(QDir::Files);
    EXPECT_GE(kept.size(), 1);
    EXPECT_LE(kept.size(), ui::PictureCache::kMaxEntries);
    // The newest entry is among those kept.
    made = 0;
    ask(cache, last, 10);
    EXPECT_EQ(made, 0);
}

TEST_F(PictureCacheTest, NothingIsKeptForFailuresOrWithoutAFolder) {
    const ui::PictureCache cache(dir.filePath("cache"), "build-1");
    // A picture of another size than asked (or none) is returned, not stored.
    int calls = 0;
    for (int i = 0; i < 2; ++i) {
        const Image24 got = cache.picture(source.toStdString(), "odd", 40, 40, [&] {
            ++calls;
            return Image24(10, 10);
        });
        EXPECT_EQ(got.width(), 10);
    }
    EXPECT_EQ(calls, 2);

    // A missing source is made (the caller's stand-in) every time.
    const std::string missing = dir.filePath("missing.jpg").toStdString();
    EXPECT_TRUE(cache.entryFile(missing, "odd", 40, 40).isEmpty());

    const ui::PictureCache none{QString()};
    ask(none, 50, 50);
    ask(none, 50, 50);
    EXPECT_EQ(made, 2);
}

}  // namespace
