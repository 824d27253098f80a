// The about window's logic: texts, placement, link targets and the focus rule, against a recording
// host and a recording shell.
#include "tests/support/FakePlatform.h"
#include "ui/CAboutDlg.h"
#include "ui/PlaceOnScreen.h"
#include "app/ContactInfo.h"
#include "ui/ControlIds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Records what the about window's logic does to its window: the caption, each control's text by
// id, every move, and each time focus is sent to OK. It reports a fixed screen and window size
// that a test can set.
class RecordingAboutHost : public AboutHost {
public:
    std::string caption;
    std::map<int, std::string> texts;
    // moves counts the calls, so a test can check that the window was placed exactly once.
    int movedX = 0, movedY = 0, moves = 0;
    // With these sizes the expected place is (272, 94): (1024 − 480) / 2 across and (768 − 390) /
    // 4 = 94.5, truncated, down.
    int screenWidth = 1024, screenHeight = 768, windowWidth = 480, windowHeight = 390;
    int okFocused = 0;

    void SetCaption(const std::string& text) override { caption = text; }
    void SetItemText(int id, const std::string& text) override { texts[id] = text; }
    void MoveWindow(int x, int y) override
    {
        movedX = x;
        movedY = y;
        ++moves;
    }
    int ScreenWidth() const override { return screenWidth; }
    int ScreenHeight() const override { return screenHeight; }
    int WindowWidth() const override { return windowWidth; }
    int WindowHeight() const override { return windowHeight; }
    void FocusOk() override { ++okFocused; }
};

// dlg is declared after host and shell because members are built in declaration order and it takes
// both by reference.
class AboutWindow : public ::testing::Test {
protected:
    RecordingAboutHost host;
    FakeShell shell;
    CAboutDlg dlg{host, shell};
};

TEST_F(AboutWindow, OpeningSetsTheTextsAndPlacesTheWindowAQuarterDown)
{
    EXPECT_TRUE(dlg.OnInitDialog());

    EXPECT_EQ(host.caption, "About Pellacore AT Keyboard Wedge Update");
    EXPECT_EQ(host.texts.at(1019), "Pellacore AT Keyboard Wedge Firmware Update");
    EXPECT_EQ(host.texts.at(1015), "Version 2.0.0.52");
    EXPECT_EQ(host.texts.at(1014), "Released January 26, 2016");
    EXPECT_EQ(host.texts.at(1018),
              "This update utility can only be used to update the\nPellacore AT Keyboard Wedge firmware.");
    EXPECT_NE(host.texts.at(1013).find("Tolvenmark Systems"), std::string::npos);
    EXPECT_EQ(host.texts.at(1081), kContactWebAddress);
    EXPECT_EQ(host.texts.at(1082), kContactSalesEmail);
    EXPECT_EQ(host.texts.at(1083), kContactSupportEmail);

    // Opening places the window once and opens no link.
    EXPECT_EQ(host.moves, 1);
    EXPECT_EQ(host.movedX, 272);
    EXPECT_EQ(host.movedY, 94);
    EXPECT_TRUE(shell.opened.empty());
}

TEST_F(AboutWindow, PlacementCentresAcrossAndLeavesAQuarterOfTheFreeHeightAbove)
{
    struct Case {
        int screenW, screenH, windowW, windowH, x, y;
    };
    // Each case is screen width, screen height, window width, window height, then the expected x
    // and y.
    const Case cases[] = {
        {1024, 768, 480, 390, 272, 94},
        {1920, 1080, 477, 392, 721, 172},   // (1443 / 2, 688 / 4): odd widths truncate
        {1024, 768, 1024, 768, 0, 0},
        // Larger than the screen: the top-left corner stays on the screen, in each direction alone.
        {400, 300, 477, 392, 0, 0},
        {400, 768, 477, 392, 0, 94},
        {1024, 300, 480, 390, 272, 0},
    };
    // The failure message names the sizes, so a failing case can be told from the others.
    for (const Case& c : cases) {
        const auto at = PlaceOnScreen(c.screenW, c.screenH, c.windowW, c.windowH);
        EXPECT_EQ(at.x, c.x) << c.screenW << "x" << c.screenH << " " << c.windowW << "x" << c.windowH;
        EXPECT_EQ(at.y, c.y) << c.screenW << "x" << c.screenH << " " << c.windowW << "x" << c.windowH;
    }
}

TEST_F(AboutWindow, ALeftPressOpensTheFirstAddressFoundInTheOrderSalesSupportWeb)
{
    const std::string sales = std::string("mailto:") + kContactSalesEmail + "?Subject=Firmware Update Program";
    const std::string support = std::string("mailto:") + kContactSupportEmail + "?Subject=Firmware Update Program";
    const std::string web = std::string("http://") + kContactWebAddress;
    struct Case {
        std::string linkText;
        std::string target;   // empty: nothing opens
    };
    // The text is searched for whole addresses in the order sales, support, web, and the first one
    // found wins wherever it stands. When all three are joined together, sales opens. Empty text,
    // an unknown address and an address missing its first character open nothing.
    const Case cases[] = {
        {kContactSalesEmail, sales},
        {kContactSupportEmail, support},
        {kContactWebAddress, web},
        {std::string(" ") + kContactSupportEmail + " ", support},                           // anywhere in the text
        {std::string(kContactWebAddress) + " " + kContactSupportEmail, support},           // support before web
        {std::string(kContactSupportEmail) + " " + kContactSalesEmail, sales},              // sales before support
        {std::string(kContactWebAddress) + kContactSalesEmail + kContactSupportEmail, sales},
        {"", ""},
        {"www.example.org", ""},
        {std::string(kContactSalesEmail).substr(1), ""},                                    // part of an address
    };
    for (const Case& c : cases) {
        // Cleared for each case, so each press is checked alone and a press must open one target
        // at most.
        shell.opened.clear();
        dlg.OnLinkClicked(MouseMessage::kLeftButtonDown, c.linkText);
        const std::vector<std::string> expected = c.target.empty() ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{c.target};
        EXPECT_EQ(shell.opened, expected) << "link text \"" << c.linkText << "\"";
    }
}

TEST_F(AboutWindow, OnlyTheLeftButtonsPressActs)
{
    // The same two texts under six other mouse messages open nothing, while a left press on the
    // web text afterwards opens it. So the message alone decides whether anything opens.
    for (unsigned message : {MouseMessage::kLeftButtonUp, MouseMessage::kMove, MouseMessage::kRightButtonDown, MouseMessage::kLeftButtonDoubleClick, MouseMessage::kRightButtonUp, MouseMessage::kMiddleButtonDown}) {
        dlg.OnLinkClicked(message, kContactWebAddress);
        dlg.OnLinkClicked(message, kContactSalesEmail);
    }
    EXPECT_TRUE(shell.opened.empty());

    dlg.OnLinkClicked(MouseMessage::kLeftButtonDown, kContactWebAddress);
    EXPECT_EQ(shell.opened, (std::vector<std::string>{std::string("http://") + kContactWebAddress}));
}

TEST_F(AboutWindow, ALinkFieldThatGetsTheFocusPassesItToOk)
{
    // Each of the three link fields hands the focus to OK once, giving 3. OK itself and the rights
    // notice leave the count unchanged.
    for (int id : {ControlId::kAboutWebLink, ControlId::kAboutSalesLink, ControlId::kAboutSupportLink})
        dlg.OnLinkFocus(id);
    EXPECT_EQ(host.okFocused, 3);

    dlg.OnLinkFocus(ControlId::kOk);
    dlg.OnLinkFocus(ControlId::kAboutRightsNotice);
    EXPECT_EQ(host.okFocused, 3);
}

}  // namespace
