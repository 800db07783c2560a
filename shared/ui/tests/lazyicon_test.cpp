#include "shared/ui/lazyicon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <QPainter>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

QImage argb(const QPixmap& pm) { return pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// Whether two pictures show the same colours at the same size. (Two
// premultiplied pixels of the same colour may differ in their bytes.)
bool same(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

const QString kProgramPictures = QStringLiteral(SUIBAN_BIN_DIR "/Img");

// The style's own icon, made at once: the application style of the tests makes
// its standard icons lazily, so the reference comes from a style of the same
// kind.
QIcon styleIcon(QStyle::StandardPixmap which) {
    static QStyle* reference = QStyleFactory::create(QStringLiteral("Fusion"));
    return reference->standardIcon(which);
}

// An icon taken from the build's strips looks exactly as the style's own icon
// at that size, in every mode the toolbars draw.
TEST(LazyStandardIcon, StripIconsEqualTheStyleIcons) {
    for (int size : ui::kStripSizes) {
        ASSERT_TRUE(QFile::exists(QDir(kProgramPictures).filePath(ui::stripFileName(size)))) << size;
        for (QStyle::StandardPixmap which : ui::kStripIcons) {
            const QIcon fromStrip = ui::lazyStandardIcon(which, kProgramPictures);
            const QIcon fromStyle = styleIcon(which);
            const QSize s(size, size);
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                const QPixmap expected = fromStyle.pixmap(s, mode);
                EXPECT_TRUE(same(argb(fromStrip.pixmap(s, mode)), argb(expected)))
                    << "icon " << which << " size " << size << " mode " << mode;
                EXPECT_EQ(fromStrip.actualSize(s, mode), fromStyle.actualSize(s, mode))
                    << "icon " << which << " size " << size << " mode " << mode;
            }
        }
    }
}

// Drawn through QIcon::paint, as item views do, a square icon lands where and
// as the style's own icon does.
TEST(LazyStandardIcon, PaintedIconsEqualTheStyleIcons) {
    for (QStyle::StandardPixmap which :
         {QStyle::SP_DialogSaveButton, QStyle::SP_MediaSeekForward, QStyle::SP_DirIcon, QStyle::SP_FileIcon}) {
        QImage a(30, 30, QImage::Format_ARGB32_Premultiplied), b = a;
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        QPainter pa(&a), pb(&b);
        ui::lazyStandardIcon(which, kProgramPictures).paint(&pa, QRect(3, 4, 22, 22));
        styleIcon(which).paint(&pb, QRect(3, 4, 22, 22));
        pa.end();
        pb.end();
        EXPECT_TRUE(same(a, b)) << which;
    }
}

// With the lazy style in place, the icons Qt's own widgets ask the style for
// look as the style's own.
TEST(LazyStandardIcon, TheApplicationStyleMakesItsIconsLazily) {
    for (QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_MessageBoxWarning, QStyle::SP_DialogSaveButton}) {
        const QIcon icon = QApplication::style()->standardIcon(which);
        for (int size : {16, 22, 32})
            EXPECT_TRUE(same(argb(icon.pixmap(QSize(size, size))), argb(styleIcon(which).pixmap(QSize(size, size)))))
                << which << " at " << size;
    }
}

// Without strips (or at another size, or for an icon not in them) the style
// draws the icon.
TEST(LazyStandardIcon, OtherSizesAndMissingStripsComeFromTheStyle) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    QFile bad(QDir(empty.path()).filePath(ui::stripFileName(22)));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    // A strip that lost its last byte.
    QFile whole(QDir(kProgramPictures).filePath(ui::stripFileName(24)));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(QDir(empty.path()).filePath(ui::stripFileName(24)));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.readAll().chopped(1));
    cut.close();
    const struct {
        QStyle::StandardPixmap which;
        QString folder;
        int size;
    } cases[] = {
        {QStyle::SP_DialogSaveButton, empty.path(), 22},       // damaged strip
        {QStyle::SP_DialogSaveButton, empty.path(), 20},       // missing strip
        {QStyle::SP_DialogSaveButton, empty.path(), 24},       // strip cut short
        {QStyle::SP_DialogSaveButton, kProgramPictures, 32},   // size not in the strips
        {QStyle::SP_TrashIcon, kProgramPictures, 22},          // icon not in the strips
    };
    for (const auto& c : cases) {
        const QIcon icon = ui::lazyStandardIcon(c.which, c.folder);
        const QIcon style = styleIcon(c.which);
        const QSize s(c.size, c.size);
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(argb(icon.pixmap(s)), argb(style.pixmap(s))) << c.which << " at " << c.size;
    }
}

}  // namespace
