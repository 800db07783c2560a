#pragma once
// Qt's own Japanese texts for the standard dialogs (file, print, page set-up,
// colour, font) and buttons (開く, 保存, キャンセル, はい, いいえ), whatever the
// system's language: the programs speak Japanese throughout.

namespace ui {

// Loads Qt's Japanese translations from Qt's translations folder into the
// application and makes Japanese the default locale. Call once after the
// QApplication exists. Returns whether the translations were found.
bool installJapaneseTranslations();

}  // namespace ui
