// Printing comes from the print module, loaded at the first use: its functions
// are there and show the printer and page dialogs over the chat text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextEdit>

#include "lobby/printmodule.h"
#include "tests/support/modaldialog.h"

namespace lobbytest {
namespace {

using testsupport::cancelDialogOf;

TEST(PrintModule, AsksForThePrinterAndThePageThroughTheModule) {
    const lobby::printmodule::Functions* print = lobby::printmodule::functions();
    ASSERT_NE(print, nullptr) << "the print module did not load";
    ASSERT_NE(print->print, nullptr);
    ASSERT_NE(print->pageSetup, nullptr);
    EXPECT_EQ(lobby::printmodule::functions(), print) << "loaded once";

    QTextEdit view;
    view.setPlainText(QStringLiteral("対局室のチャット"));
    view.show();
    EXPECT_EQ(cancelDialogOf([&] { print->print(&view, QStringLiteral("TokiDarido")); }),
              QStringLiteral("QPrintDialog"));
    EXPECT_EQ(cancelDialogOf([&] { print->pageSetup(&view); }), QStringLiteral("QPageSetupDialog"));
}

}  // namespace
}  // namespace lobbytest
