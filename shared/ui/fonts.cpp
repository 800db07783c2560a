#include "shared/ui/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace ui {
namespace {

// The first family of `candidates` that is installed, else the first one.
QString firstInstalled(const QStringList& candidates) {
    const QStringList families = QFontDatabase::families();
    for (const QString& c : candidates)
        if (families.contains(c, Qt::CaseInsensitive)) return c;
    return candidates.front();
}

}  // namespace

void installJapaneseFonts() {
    const QString gothic = firstInstalled({"IPAGothic", "IPAゴシック", "Noto Sans CJK JP", "Noto Sans Mono CJK JP"});
    const QString pgothic = firstInstalled({"IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "IPAGothic"});
    const QString mincho = firstInstalled({"IPAMincho", "IPA明朝", "Noto Serif CJK JP", "IPAPMincho"});
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), gothic);
    QFont::insertSubstitution(QStringLiteral("MS Gothic"), gothic);
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), pgothic);
    QFont::insertSubstitution(QStringLiteral("MS PGothic"), pgothic);
    QFont::insertSubstitution(QStringLiteral("ＭＳ 明朝"), mincho);
    QFont::insertSubstitution(QStringLiteral("MS Mincho"), mincho);
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐ明朝"), mincho);
}

}  // namespace ui
