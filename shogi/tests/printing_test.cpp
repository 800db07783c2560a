// Printing: the hand lines, and a record printed to PDF over as many pages as
// its move list needs.
#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>

#include "shogi/Msg1.h"
#include "shogi/printing.h"
#include "shogi/tests/ui_support.h"

namespace darido::testing {
namespace {

// Each case builds a hand by adding one piece at a time and compares the whole list of lines. An
// empty hand gives the single line なし, not an empty list. A count of one is written as the bare
// piece (飛), and larger counts follow in full-width digits, so twelve pawns give 歩１２.
TEST(PrintHands, LinesInHandOrderWithCounts) {
    struct Case {
        // Each pair is a piece kind and how many of it to add.
        std::vector<std::pair<int, int>> pieces;  // kind, count
        QStringList lines;
    } cases[] = {
        {{}, {QStringLiteral("なし")}},
        {{{shogi::kRook, 1}, {shogi::kGold, 2}, {shogi::kPawn, 3}}, {QStringLiteral("飛金２歩３")}},
        {{{shogi::kPawn, 12}}, {QStringLiteral("歩１２")}},
        // Line 1 takes entries while it is shorter than 16 Shift-JIS bytes.
        {{{shogi::kRook, 2}, {shogi::kBishop, 2}, {shogi::kGold, 4}, {shogi::kSilver, 4}, {shogi::kKnight, 4},
          {shogi::kLance, 4}, {shogi::kPawn, 18}},
         {QStringLiteral("飛２角２金４銀４"), QStringLiteral("桂４香４歩１８")}},
    };
    for (const Case& c : cases) {
        shogi::Hand hand;
        for (auto [kind, n] : c.pieces)
            for (int i = 0; i < n; ++i) hand.add(kind);
        // The expected lines are joined with '|' in the failure message, so a failing row of the
        // table can be told apart.
        EXPECT_EQ(handLines(hand), c.lines) << c.lines.join('|').toStdString();
    }
}

TEST(PrintHands, MoveTextLeavesTheNumberOut) {
    EXPECT_EQ(moveTextOf("  1 ▲７六歩"), QStringLiteral("▲７六歩"));
    EXPECT_EQ(moveTextOf("1000 △同　歩"), QStringLiteral("△同　歩"));
}

// Counts page objects by matching "/Type /Page" followed by a newline, CR, slash or '>'. "/Type
// /Pages" of the page tree is not matched, because 's' is none of those. Returns -1 if the file
// cannot be opened, which can never equal a page count.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray pdf = f.readAll();
    return static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page/") +
                            pdf.count("/Type /Page>"));
}

TEST(PrintRecord, LongRecordsContinueOnFurtherPages) {
    ProgramFolder folder;
    auto form = openForm(folder);
    // Rooks to and fro: 4 moves a round, 240 moves in all.
    const int cycle[][4] = {{2, 8, 3, 8}, {8, 2, 7, 2}, {3, 8, 2, 8}, {7, 2, 8, 2}};
    // Each row is from-file, from-rank, to-file, to-rank. The rows move the piece on 2八, then the
    // one on 8二, then take each back, so after four moves the board is where it began and the
    // cycle can repeat for all 240 moves.
    for (int n = 0; n < 240; ++n) {
        const auto& m = cycle[n % 4];
        drag(*form, cellOf(*form, m[0], m[1]), cellOf(*form, m[2], m[3]));
    }
    ASSERT_EQ(form->game().record().size(), 240);
    form->infoWindow()->hide();
    struct Case {
        int shown;  // the position printed
        QString file;
    } cases[] = {{240, QStringLiteral("darido-print-240.pdf")}, {10, QStringLiteral("darido-print-at-10.pdf")},
                 {0, QStringLiteral("darido-print-start.pdf")}};
    // The same record is printed while showing its end, move 10 and the start. Two pages each time
    // shows the page count follows the whole record, not the position on the board.
    for (const Case& c : cases) {
        form->goToLine(c.shown);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString path = outputFile(c.file);
        // The old file is removed first, so pdfPages cannot pass by reading a previous run's
        // output.
        QFile::remove(path);
        printer.setOutputFileName(path);
        // printTo returns how many pages it drew, and that number is checked against the page
        // objects actually found in the PDF.
        const int pages = form->printTo(printer);
        EXPECT_EQ(pages, 2) << "240 moves in rows of six take two pages";
        EXPECT_EQ(pdfPages(path), pages) << c.file.toStdString();
    }
    // A short record takes one page.
    form->goToLine(4);
    // A new move after stepping back to move 4 must leave a record short enough for one page. The
    // 240 moves beyond it are no longer what gets printed.
    drag(*form, cellOf(*form, 7, 7), cellOf(*form, 7, 6));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = outputFile(QStringLiteral("darido-print-short.pdf"));
    printer.setOutputFileName(path);
    EXPECT_EQ(form->printTo(printer), 1);
    EXPECT_EQ(pdfPages(path), 1);
}

}  // namespace
}  // namespace darido::testing
