#include "shared/ui/fonts.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The shared test main has already installed the substitutes.
class JapaneseFonts : public ::testing::TestWithParam<const char*> {};

TEST_P(JapaneseFonts, WindowsNameResolvesToAnInstalledJapaneseFont) {
    QFont font(QString::fromUtf8(GetParam()), 12);
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(family.contains("IPA") || family.contains("CJK")) << family.toStdString();

    // The kanji of the boards and the kana of the lobby have glyphs.
    QFontMetrics metrics(font);
    for (char32_t c : {U'囲', U'碁', U'将', U'棋', U'龍', U'ﾌ', U'ゴ', U'１'})
        EXPECT_TRUE(metrics.inFontUcs4(c)) << family.toStdString() << " lacks U+" << std::hex << unsigned(c);
}

INSTANTIATE_TEST_SUITE_P(Names, JapaneseFonts,
                         ::testing::Values("ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝"));

TEST(JapaneseFonts, KanjiRenderAsInk) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(QFont(QStringLiteral("ＭＳ 明朝"), 36));
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("龍"));
    }
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 250);  // a missing glyph draws only the outline of a box
}

}  // namespace
