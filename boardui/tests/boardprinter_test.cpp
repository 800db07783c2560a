// The boards print through the board print module, loaded at the first use:
// its printer asks with the print and page dialogs and prints what is drawn on
// its paint device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include "boardui/boardprinter.h"
#include "tests/support/modaldialog.h"

namespace {

using testsupport::cancelDialogOf;

TEST(BoardPrinter, AsksThroughTheModuleAndPrintsWhatIsDrawn) {
    boardui::BoardPrinter printer;
    QWidget window;
    window.show();
    bool chosen = true;
    EXPECT_EQ(cancelDialogOf([&] { chosen = printer.choose(&window); }), QStringLiteral("QPrintDialog"));
    EXPECT_FALSE(chosen) << "a cancelled dialog prints nothing";
    EXPECT_EQ(cancelDialogOf([&] { printer.pageSetup(&window); }), QStringLiteral("QPageSetupDialog"));

    QPagedPaintDevice* device = printer.device(QStringLiteral("棋譜 第1局"));
    ASSERT_NE(device, nullptr) << "the board print module did not load";
    auto* real = dynamic_cast<QPrinter*>(device);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->docName(), QStringLiteral("棋譜 第1局"));
    EXPECT_EQ(printer.device(QStringLiteral("次")), device) << "one printer keeps its choices";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    real->setOutputFormat(QPrinter::PdfFormat);
    real->setOutputFileName(dir.filePath("page.pdf"));
    {
        QPainter painter;
        ASSERT_TRUE(painter.begin(device));
        painter.drawLine(0, 0, device->width(), device->height());
    }
    QFile pdf(dir.filePath("page.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
}

}  // namespace
