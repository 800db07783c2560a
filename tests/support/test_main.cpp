// The one main of every test executable. Widget tests get a QApplication on the
// offscreen platform (unless a platform is chosen already), with the Japanese
// font names of the programs mapped to the installed fonts. The user's own
// folders (the picture cache among them) are left alone: Qt's standard
// locations point at its test folders.
#include <gtest/gtest.h>

#if defined(SUIBAN_TEST_QT_GUI)
#include <QApplication>
#include "shared/ui/fonts.h"
#include "shared/ui/lazyicon.h"
#elif defined(SUIBAN_TEST_QT_CORE)
#include <QCoreApplication>
#endif

#if defined(SUIBAN_TEST_QT_GUI) || defined(SUIBAN_TEST_QT_CORE)
#include <QStandardPaths>
#endif

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#if defined(SUIBAN_TEST_QT_GUI) || defined(SUIBAN_TEST_QT_CORE)
    QStandardPaths::setTestModeEnabled(true);
#endif
#if defined(SUIBAN_TEST_QT_GUI)
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ui::installJapaneseFonts();
    ui::useLazyStandardIcons();
#elif defined(SUIBAN_TEST_QT_CORE)
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
