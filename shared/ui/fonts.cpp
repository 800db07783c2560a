#include "shared/ui/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace ui {
namespace {

// The first family of `candidates` that is installed, else the first one.
QString firstInstalled(const QStringList& families, const QStringList& candidates) {
    for (const QString& c : candidates)
        for (const QString& f : families)
            if (f.compare(c, Qt::CaseInsensitive) == 0) return f;
    return candidates.front();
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
    for (const auto& n : names) {
        QFont::insertSubstitution(QString::fromUtf8(n.windowsName), n.family);
    }
}

}  // namespace ui
