/*
 * Checks the first-paint probe. With the report variable unset, reportFirstPaint watches nothing
 * and returns false. With it set, the window's first paint prints one timing line to standard
 * output and ends the event loop with code 0. ReportVariable saves the environment and restores it
 * afterwards, so one test's setting does not reach the next.
 */
#include "shared/ui/firstpaint.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets or clears the report variable for one test and puts it back after.
class ReportVariable {
public:
    // It records both whether the variable was set and its old value, because an unset variable
    // and an empty one are restored differently.
    explicit ReportVariable(bool set) : had_(qEnvironmentVariableIsSet(ui::kFirstPaintReportVariable)),
                                        old_(qgetenv(ui::kFirstPaintReportVariable)) {
        if (set)
            qputenv(ui::kFirstPaintReportVariable, "1");
        else
            qunsetenv(ui::kFirstPaintReportVariable);
    }
    ~ReportVariable() {
        if (had_)
            qputenv(ui::kFirstPaintReportVariable, old_);
        else
            qunsetenv(ui::kFirstPaintReportVariable);
    }

private:
    bool had_;
    QByteArray old_;
};

TEST(FirstPaint, WithoutTheVariableNothingIsWatched) {
    ReportVariable variable(false);
    QElapsedTimer clock;
    clock.start();
    QWidget window;
    EXPECT_FALSE(ui::firstPaintReportWanted());
    EXPECT_FALSE(ui::reportFirstPaint(window, QStringLiteral("probe"), clock));
    // When no report is wanted, no helper object is parented to the window.
    EXPECT_TRUE(window.children().isEmpty());
}

TEST(FirstPaint, ReportsTheFirstPaintAndQuits) {
    ReportVariable variable(true);
    QElapsedTimer clock;
    clock.start();
    QWidget window;
    window.resize(120, 80);
    ASSERT_TRUE(ui::reportFirstPaint(window, QStringLiteral("probe"), clock));
    // Only a guard against a hang: a paint that never comes ends the loop with 1.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    // Capturing starts before the window is shown, so the line printed during exec() is caught.
    testing::internal::CaptureStdout();
    window.show();
    // exec() returns only when the probe or the guard ends the loop; 0 means the probe did it.
    const int code = QCoreApplication::exec();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << "the probe quits the program";
    const QRegularExpression line(
        QStringLiteral(R"(^probe: first paint after \d+ ms \(cpu \d+ ms, rss \d+ kB\)\n$)"));
    EXPECT_TRUE(line.match(QString::fromStdString(out)).hasMatch()) << out;
}

}  // namespace
