// Printing comes from the print module, loaded at the first use: its functions
// are there and show the printer and page dialogs over the chat text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTextEdit>
#include <QTimer>

#include <functional>

#include "lobby/printmodule.h"

namespace lobbytest {
namespace {

// Runs `open`, which shows a modal dialog, and cancels the dialog as soon as it
// is up; returns the dialog's class name.
QString cancelDialogOf(const std::function<void()>& open) {
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        }
    });
    open();
    return shown;
}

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
