// Where the update window and the about window open on a screen smaller than they are (large fonts,
// scaling), away from the desktop's origin: Qt's offscreen platform given one small screen.
#include "gui/AboutWindow.h"
#include "tests/gui/UpdateWindowFixture.h"
#include "tests/support/TempDir.h"

#include <QRect>
#include <QScreen>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Failures show positions as points, not as bytes.
inline void PrintTo(const QPoint& point, std::ostream* out) { *out << "(" << point.x() << ", " << point.y() << ")"; }

namespace {

// The one screen of this test program: its area starts at (100, 50), not at the desktop's origin, and
// is narrower and lower than the update window, and lower but wider than the about window.
const QRect kScreenArea(100, 50, 640, 300);

class PlacementOnASmallScreen : public UpdateWindowFixture {
protected:
    // Replaces the fixture's: the screen is chosen before the program's one QApplication exists.
    static void SetUpTestSuite()
    {
        static TempDir configDir;
        configDir.Write("screens.json",
                        "{\"screens\": [{\"name\": \"small\", \"x\": " + std::to_string(kScreenArea.x()) +
                            ", \"y\": " + std::to_string(kScreenArea.y()) +
                            ", \"width\": " + std::to_string(kScreenArea.width()) +
                            ", \"height\": " + std::to_string(kScreenArea.height()) +
                            ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + configDir.File("screens.json").c_str());
        EnsureApplication();
    }

    void SetUp() override
    {
        ASSERT_EQ(window->screen()->availableGeometry(), kScreenArea) << "the screen of the test was not used";
    }
};

TEST_F(PlacementOnASmallScreen, TheUpdateWindowOpensAtTheTopLeftOfTheArea)
{
    window->InitDialog();
    ASSERT_GT(window->frameGeometry().width(), kScreenArea.width());
    ASSERT_GT(window->frameGeometry().height(), kScreenArea.height());
    EXPECT_EQ(window->pos(), kScreenArea.topLeft());
}

TEST_F(PlacementOnASmallScreen, TheAboutWindowIsCentredAcrossTheAreaAndOpensAtItsTop)
{
    const AboutWindow about(world.shell);
    const QRect frame = about.frameGeometry();
    ASSERT_LT(frame.width(), kScreenArea.width());
    ASSERT_GT(frame.height(), kScreenArea.height());
    EXPECT_EQ(about.pos(), QPoint(kScreenArea.x() + (kScreenArea.width() - frame.width()) / 2, kScreenArea.y()));
}

}  // namespace
