#pragma once

namespace ui {

// Maps the Windows Japanese font names the programs and their settings use
// ("ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝") to the Japanese fonts installed
// here, so that a font chosen by one of those names renders Japanese text.
// Call once after the QGuiApplication exists.
void installJapaneseFonts();

}  // namespace ui
