#pragma once
// The entry points of the print module (suiban_print), the one part of the
// lobby that links Qt Print Support. The chat window loads it at its first
// print or page setup instead of at start.
class QString;
class QTextEdit;
class QWidget;

namespace lobby::printmodule {

// Asks for a printer and, when accepted, prints the view's text as `docName`.
using PrintFn = void (*)(QTextEdit* view, const QString& docName);
// Shows the page setup of the default printer.
using PageSetupFn = void (*)(QWidget* parent);

inline constexpr char kPrint[] = "suibanPrintText";
inline constexpr char kPageSetup[] = "suibanPageSetup";

struct Functions {
    PrintFn print = nullptr;
    PageSetupFn pageSetup = nullptr;
};

// The module's functions, loaded at the first call; nullptr when the module
// cannot be loaded (then nothing is printed).
const Functions* functions();

}  // namespace lobby::printmodule
