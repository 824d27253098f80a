// The Qt update window as a person sees it: controls by id, texts, layout, fonts and colours, size,
// tab order and the focus at opening.
#include "gui/DialogUnits.h"
#include "tests/gui/UpdateWindowFixture.h"
#include "ui/ControlIds.h"
#include "tests/support/ExpectedTexts.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <string>
#include <vector>

namespace {

using Layout = UpdateWindowFixture;

const std::string kInstructions =
    "- Be sure the USB cable is connected to the \"RS-232 & Prog\" port on the Pellacore AT.\n"
    "- Select your PC serial port number (only installed ports are displayed).\n"
    "- Press the \"Begin Update\" button.\n"
    "- Press and release the reset button on the back of the Pellacore AT.\n"
    "- Once the update starts, the LEDs on the front of the Pellacore AT will rapidly blink.\n"
    "- Monitor the Firmware Update Status information.\n"
    "- A message box will indicate the success of the update.";

// Pixels drawn in exactly the emphasis colour.
int DarkRedPixels(QWidget* widget)
{
    // Renders the widget as it would be painted and counts pixels whose red, green and blue are
    // exactly 192, 0, 0; the mask drops the alpha byte of each QRgb, so opaque and translucent
    // pixels of that colour both count.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) == 0xC00000u) ++count;
    return count;
}

// Checks three ways of reaching each control: the object name "control_<id>", the window's Item
// lookup and the controlId property must all agree, and the widget must be of the listed class.
TEST_F(Layout, EveryControlIsFoundByItsIdAsTheRightKindOfWidget)
{
    struct Case {
        int id;
        const char* className;
    };
    std::vector<Case> cases = {
        {ControlId::kDone, "QPushButton"},
        {ControlId::kProductLine, "QLabel"},
        {ControlId::kInstructions, "QLabel"},
        {ControlId::kFirmwareFileLine, "QLabel"},
        {ControlId::kFirmwareVersionLine, "QLabel"},
        {ControlId::kBootLoaderVersionLine, "QLabel"},
        {ControlId::kProgressLine, "QLabel"},
        {ControlId::kResultLine, "QLabel"},
        {ControlId::kRefreshSerialPorts, "QPushButton"},
        {ControlId::kBeginUpdate, "QPushButton"},
        {ControlId::kContactInformation, "QPushButton"},
    };
    // Both ends of the port choice range are included, so each radio button from the first to the
    // last choice must exist as a QRadioButton.
    for (int id = ControlId::kFirstPortChoice; id <= ControlId::kLastPortChoice; ++id)
        cases.push_back({id, "QRadioButton"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // findChild searches all descendants, so controls nested inside the group boxes are found
        // too.
        QWidget* byName = window->findChild<QWidget*>(QString("control_%1").arg(c.id));
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName, window->Item(c.id));
        EXPECT_EQ(byName->property("controlId").toInt(), c.id);
        EXPECT_STREQ(byName->metaObject()->className(), c.className);
    }
    // An id that no control carries must give null from Item rather than some other widget.
    EXPECT_EQ(window->Item(1), nullptr);
}

// The texts before InitDialog are the ones the window is built with; InitDialog then replaces the
// product line, the instructions, the file and version lines and the port labels.
TEST_F(Layout, TemplateTextsBeforeOpeningAndTheWindowsTextsAfterIt)
{
    EXPECT_EQ(Item<QLabel>(ControlId::kFirmwareFileLine)->text(), "Firmware file  =");
    for (int id : {ControlId::kFirmwareVersionLine, ControlId::kBootLoaderVersionLine, ControlId::kProgressLine,
                   ControlId::kResultLine})
        EXPECT_EQ(Item<QLabel>(id)->text(), "") << id;

    QStringList groupTitles;
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) groupTitles << box->title();
    // findChildren returns the boxes in creation order, so this also fixes the order of the three
    // groups.
    EXPECT_EQ(groupTitles, (QStringList{"Serial Port: ", "Instructions: ", "Firmware Update Status: "}));
    EXPECT_EQ(Item<QPushButton>(ControlId::kDone)->text(), "Done");
    EXPECT_EQ(Item<QPushButton>(ControlId::kRefreshSerialPorts)->text(), "Refresh Serial Ports");
    EXPECT_EQ(Item<QPushButton>(ControlId::kBeginUpdate)->text(), Expected::kBeginUpdate);
    EXPECT_EQ(Item<QPushButton>(ControlId::kContactInformation)->text(), "Contact Information");

    window->InitDialog();

    EXPECT_EQ(window->windowTitle().toStdString(), "Pellacore AT Keyboard Wedge Firmware Update");
    EXPECT_EQ(Item<QLabel>(ControlId::kInstructions)->text().toStdString(), kInstructions);
    EXPECT_EQ(Item<QLabel>(ControlId::kProductLine)->text().toStdString(),
              "Use for updating the Pellacore AT Keyboard Wedge firmware.");
    // Only the start is compared, because the line may carry more after the file name.
    EXPECT_TRUE(Item<QLabel>(ControlId::kFirmwareFileLine)->text().startsWith("Firmware file  =  Pellacore_AT.bin"));
    EXPECT_EQ(Item<QLabel>(ControlId::kFirmwareVersionLine)->text(), "Firmware version  =  2.0.0.52");
    EXPECT_EQ(Item<QRadioButton>(ControlId::kFirstPortChoice)->text(), "COM1");
    // The second choice shows COM3, not COM2: the choices are filled in order from the ports the
    // fixture provides, not numbered by slot.
    EXPECT_EQ(Item<QRadioButton>(ControlId::kFirstPortChoice + 1)->text(), "COM3");
    // GetItemText must return the same text the label shows, as a std::string.
    EXPECT_EQ(window->GetItemText(ControlId::kInstructions), kInstructions);
}

// If the label treated "&" as a mnemonic marker, "W&W" would be as wide as "WW" and the width
// difference would be 0.
TEST_F(Layout, StaticTextsShowTheAmpersandItself)
{
    auto* line = Item<QLabel>(ControlId::kProgressLine);
    window->SetItemText(ControlId::kProgressLine, "WW");
    const int withoutAmpersand = line->sizeHint().width();
    window->SetItemText(ControlId::kProgressLine, "W&W");
    EXPECT_EQ(line->text(), "W&W");
    // Shown as a character, not taken as a mnemonic marker (which would draw "WW").
    const QFontMetrics metrics = line->fontMetrics();
    // The label's growth must match what the font gives for the extra "&", within one pixel.
    EXPECT_NEAR(line->sizeHint().width() - withoutAmpersand,
                metrics.horizontalAdvance("W&W") - metrics.horizontalAdvance("WW"), 1);   // sub-pixel rounding
    // A second check that the growth is at least the advance of one "&", so a zero difference
    // fails even if the two advances happen to round alike.
    EXPECT_GE(line->sizeHint().width() - withoutAmpersand, metrics.horizontalAdvance('&') - 1);
}

// Positions are compared between controls, not against fixed pixels, so the test holds for any
// font the platform picks.
TEST_F(Layout, PortChoicesStatusLinesAndButtonsAreWhereTheTemplatePutsThem)
{
    window->InitDialog();
    auto geometry = [&](int id) { return window->Item(id)->geometry(); };

    // Two rows of eleven, 2001 to 2011 above.
    for (int slot = 0; slot < ControlId::kPortChoiceCount; ++slot) {
        SCOPED_TRACE(slot);
        const QRect choice = geometry(ControlId::kFirstPortChoice + slot);
        // The row start is the first slot of the same row of eleven and the column top is the same
        // column in the first row; for slot 13, the row start is slot 11 and the column top is
        // slot 2.
        const QRect rowStart = geometry(ControlId::kFirstPortChoice + (slot / 11) * 11);
        const QRect columnTop = geometry(ControlId::kFirstPortChoice + slot % 11);
        EXPECT_EQ(choice.top(), rowStart.top());
        EXPECT_EQ(choice.left(), columnTop.left());
        if (slot % 11 > 0) {
            // Each choice after the first in its row must start to the right of its left
            // neighbour, so no two overlap.
            EXPECT_GT(choice.left(), geometry(ControlId::kFirstPortChoice + slot - 1).right());
        }
        if (slot >= 11) {
            EXPECT_GT(choice.top(), columnTop.bottom());
        }
    }

    // Status lines stacked 1008, 1009, 1007, 1010, 1011; the result line a little taller.
    const int stack[] = {ControlId::kFirmwareFileLine, ControlId::kFirmwareVersionLine,
                         ControlId::kBootLoaderVersionLine, ControlId::kProgressLine, ControlId::kResultLine};
    // Each status line must start below the bottom of the one before it in the stack order, so
    // they never overlap.
    for (size_t i = 1; i < std::size(stack); ++i) EXPECT_GT(geometry(stack[i]).top(), geometry(stack[i - 1]).bottom());
    EXPECT_GT(geometry(ControlId::kResultLine).height(), geometry(ControlId::kProgressLine).height());

    // Each group box holds its controls.
    const QList<QGroupBox*> boxes = window->findChildren<QGroupBox*>();
    // The indexes below depend on the creation order already fixed by the titles: serial port,
    // instructions, status.
    ASSERT_EQ(boxes.size(), 3);
    for (int id = ControlId::kFirstPortChoice; id <= ControlId::kLastPortChoice; ++id)
        EXPECT_TRUE(boxes[0]->geometry().contains(geometry(id))) << id;
    EXPECT_TRUE(boxes[1]->geometry().contains(geometry(ControlId::kInstructions)));
    for (int id : stack) EXPECT_TRUE(boxes[2]->geometry().contains(geometry(id))) << id;

    // Bottom row, left to right, 100 by 14 dialog units each, below the status box.
    const DialogUnits units(window->font());
    const int row[] = {ControlId::kContactInformation, ControlId::kRefreshSerialPorts, ControlId::kBeginUpdate,
                       ControlId::kDone};
    for (size_t i = 0; i < std::size(row); ++i) {
        SCOPED_TRACE(row[i]);
        const QRect button = geometry(row[i]);
        // The width and height are each allowed one pixel of rounding from the dialog unit
        // conversion.
        EXPECT_NEAR(button.width(), units.ToPixelsX(100), 1);
        EXPECT_NEAR(button.height(), units.ToPixelsY(14), 1);
        EXPECT_EQ(button.top(), geometry(row[0]).top());
        EXPECT_GT(button.top(), boxes[2]->geometry().bottom());
        // The bottom of the row must still lie inside the window's height.
        EXPECT_LE(button.bottom(), window->height());
        if (i > 0) {
            EXPECT_GT(button.left(), geometry(row[i - 1]).right());
        }
    }
}

TEST_F(Layout, EveryTextFitsItsControl)
{
    // A port is attached, so that Begin Update can arm the update and the reset prompt exists.
    world.serial.Attach(1);
    window->InitDialog();
    // Longest texts the lines carry during an update, the prompt in the look of an armed update.
    Item<QPushButton>(ControlId::kBeginUpdate)->click();
    // Stopped here when the click did not arm the update, because the prompt read on the next line
    // would then not be the armed one.
    ASSERT_TRUE(dlg.State().updateArmed);
    window->SetItemText(ControlId::kResultLine, dlg.State().resetPrompt);
    window->SetItemText(ControlId::kProgressLine, "Programming page 127 of 128 (65024 bytes sent)");
    // A three-digit port name on the third choice is the widest label a port choice carries.
    window->SetItemText(ControlId::kFirstPortChoice + 2, "COM100");

    for (QWidget* widget : window->findChildren<QWidget*>()) {
        QString text;
        int room = widget->width();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            text = button->text();
            // Eight pixels are kept back for the push button's frame around its text.
            room -= 8;   // the button's frame
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            text = radio->text();
            // The indicator's width is what the size hint needs beyond the text, so it is taken
            // from the room left for the text.
            room -= radio->sizeHint().width() - radio->fontMetrics().horizontalAdvance(text);   // the indicator
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            text = box->title();
        }
        // Each line of a multi-line text is measured on its own against the room.
        for (const QString& line : text.split('\n')) {
            EXPECT_LE(widget->fontMetrics().horizontalAdvance(line), room)
                << widget->objectName().toStdString() << ": " << line.toStdString();
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A word-wrapped label needs the height its text takes when wrapped at the label's
            // width; any other label needs its size hint's height.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_LE(needed, label->height()) << label->objectName().toStdString();
        }
    }
}

TEST_F(Layout, ProductLineIsAlwaysBoldDarkRedAndTheResultLineOnlyWhileArmed)
{
    world.serial.Attach(1);
    window->InitDialog();
    window->show();
    auto* product = Item<QLabel>(ControlId::kProductLine);
    auto* result = Item<QLabel>(ControlId::kResultLine);
    const QColor darkRed(192, 0, 0);

    // fontInfo gives the font actually matched on this system, not the one asked for, so the bold
    // and size checks hold after substitution.
    const QFontInfo emphasized = product->fontInfo();
    EXPECT_TRUE(emphasized.bold());
    EXPECT_NEAR(emphasized.pointSizeF(), 9.0, 0.5);
    const QStringList nearestSans = {"Microsoft Sans Serif", "Liberation Sans", "Arial", "Nimbus Sans", "DejaVu Sans"};
    // Family names can come back as "Family [Foundry]"; the part before " [" is what the list is
    // checked against.
    const QString family = emphasized.family().section(" [", 0, 0);   // without the foundry
    EXPECT_TRUE(nearestSans.contains(family)) << emphasized.family().toStdString();
    EXPECT_EQ(product->palette().color(QPalette::WindowText), darkRed);
    // The label keeps the window's background, so only the text colour differs.
    EXPECT_EQ(product->palette().color(QPalette::Window), window->palette().color(QPalette::Window));
    // The colour must really be drawn, not only set in the palette.
    EXPECT_GT(DarkRedPixels(product), 0);

    // Idle: the result line in the window's own look.
    window->SetItemText(ControlId::kResultLine, Expected::kUpdateCompleteLine);
    EXPECT_EQ(result->font(), window->font());
    EXPECT_FALSE(result->fontInfo().bold());
    EXPECT_EQ(result->palette().color(QPalette::WindowText), window->palette().color(QPalette::WindowText));
    EXPECT_EQ(DarkRedPixels(result), 0);

    // Armed: the prompt in the emphasized look, restyled when the logic writes the line.
    Item<QPushButton>(ControlId::kBeginUpdate)->click();
    ASSERT_TRUE(dlg.State().updateArmed);
    window->SetItemText(ControlId::kResultLine, dlg.State().resetPrompt);
    // The armed result line takes exactly the product line's font.
    EXPECT_EQ(result->font(), product->font());
    EXPECT_EQ(result->palette().color(QPalette::WindowText), darkRed);
    EXPECT_GT(DarkRedPixels(result), 0);

    // A result written once the update has ended is normal again.
    Item<QPushButton>(ControlId::kBeginUpdate)->click();   // Cancel Update
    ASSERT_FALSE(dlg.State().updateArmed);
    window->SetItemText(ControlId::kResultLine, Expected::kUpdateCompleteLine);
    EXPECT_EQ(result->font(), window->font());
    EXPECT_EQ(DarkRedPixels(result), 0);
    // Ending the update restyles only the result line; the product line keeps its emphasis.
    EXPECT_GT(DarkRedPixels(product), 0);
}

TEST_F(Layout, ResultLineTurnsDarkRedWhenBeginUpdateArmsTheResetWait)
{
    world.serial.Attach(1);
    window->InitDialog();
    auto* result = Item<QLabel>(ControlId::kResultLine);
    // Before the click the result line is not bold.
    EXPECT_FALSE(result->fontInfo().bold());

    Item<QPushButton>(ControlId::kBeginUpdate)->click();
    ASSERT_TRUE(dlg.State().updateArmed);
    // The click alone restyles the line; no text is written here.
    EXPECT_TRUE(result->fontInfo().bold());
    EXPECT_EQ(result->palette().color(QPalette::WindowText), QColor(192, 0, 0));

    Item<QPushButton>(ControlId::kBeginUpdate)->click();   // Cancel Update
    ASSERT_FALSE(dlg.State().updateArmed);
    EXPECT_FALSE(result->fontInfo().bold());
}

TEST_F(Layout, WindowHasTheTemplatesFixedSizeAndNoMaximiseBox)
{
    window->InitDialog();
    const DialogUnits units(window->font());
    // The template's 647 by 377 dialog units give the window's size in pixels for the window's
    // font.
    const QSize templateSize(units.ToPixelsX(647), units.ToPixelsY(377));
    EXPECT_EQ(window->size(), templateSize);
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), templateSize);
    EXPECT_EQ(window->maximumSize(), templateSize);
    // A dialog unit is a quarter of an average character across and an eighth of a line down.
    EXPECT_NEAR(units.BaseWidthPx(), QFontMetrics(window->font()).averageCharWidth(), 2);
    EXPECT_EQ(units.BaseHeightPx(), QFontMetrics(window->font()).height());

    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(Layout, OpeningPlacesTheWindowCentredAndAQuarterDownTheScreen)
{
    window->InitDialog();
    const QRect area = window->screen()->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    // Half the free width across, a quarter of the free height down, never off the area.
    const QPoint expected(std::max(0, (area.width() - frame.width()) / 2), std::max(0, (area.height() - frame.height()) / 4));
    EXPECT_EQ(window->pos(), area.topLeft() + expected);
}

TEST_F(Layout, DoneHoldsTheFocusAtOpeningAndTabFollowsTheTemplate)
{
    window->InitDialog();
    window->show();
    window->activateWindow();
    // processEvents lets the activation and the focus change take effect before the focus is read.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), window->Item(ControlId::kDone));

    // COM1 (checked) and COM3 are the only choices shown.
    QStringList visited;
    // With only two port choices shown, six Tab presses go round the whole chain and come back to
    // the first port choice.
    for (int step = 0; step < 6; ++step) {
        PressKey(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, (QStringList{"control_2001", "control_1012", "control_1006", "control_1016", "control_2",
                                    "control_2001"}));
}

}  // namespace
