// The boards print through the board print module, loaded at the first use:
// its printer asks with the print and page dialogs and prints what is drawn on
// its paint device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "boardui/boardprinter.h"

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
