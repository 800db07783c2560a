#include "shared/ui/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <qpa/qplatformfontdatabase.h>

namespace ui {
namespace {

// The first family of `candidates` that is installed, else an empty name.
QString firstInstalled(const QStringList& families, const QStringList& candidates) {
    for (const QString& c : candidates)
        for (const QString& f : families)
            if (f.compare(c, Qt::CaseInsensitive) == 0) return f;
    return {};
}

}  // namespace

void installJapaneseFonts() {
    const QStringList families = QFontDatabase::families();
    const QString gothic =
        firstInstalled(families, {"IPAGothic", "IPAゴシック", "Noto Sans CJK JP", "Noto Sans Mono CJK JP"});
    const QString pgothic = firstInstalled(families, {"IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "IPAGothic"});
    const QString mincho = firstInstalled(families, {"IPAMincho", "IPA明朝", "Noto Serif CJK JP", "IPAPMincho"});
    const struct {
        const char* windowsName;
        const QString& family;
    } names[] = {
        {"ＭＳ ゴシック", gothic}, {"MS Gothic", gothic},  {"ＭＳ Ｐゴシック", pgothic}, {"MS PGothic", pgothic},
        {"ＭＳ 明朝", mincho},     {"MS Mincho", mincho}, {"ＭＳ Ｐ明朝", mincho},
    };
    // A Windows name becomes a second name of the installed family, so that a
    // font asked for by it is found at once. A substitute would be found only
    // after the font database had searched every font for a fallback of the
    // missing name, and would make every such font search for fallbacks again.
    for (const auto& n : names) {
        if (!n.family.isEmpty())
            QPlatformFontDatabase::registerAliasToFontFamily(n.family, QString::fromUtf8(n.windowsName));
    }
}

}  // namespace ui
