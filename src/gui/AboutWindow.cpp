/*
 * Builds the about window from a fixed control table laid out in dialog units and hands its
 * filling to the dlg logic object through the AboutHost overrides. The constructor sets the font
 * and size, then CreateControls makes every widget and records the numbered ones in items, and
 * only then runs dlg.OnInitDialog, whose SetItemText calls rely on that map. Link fields forward
 * raw mouse messages to dlg with their current text, so dlg decides what a click opens. MoveWindow
 * and the screen and window size getters let dlg place the window.
 */
#include "gui/AboutWindow.h"

#include "gui/AppIcon.h"
#include "gui/DialogUnits.h"
#include "gui/ScreenArea.h"
#include "app/ContactInfo.h"
#include "ui/ControlIds.h"

#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <functional>

namespace {

// A static icon control takes the icon's own size, whatever its template rectangle says.
constexpr int kIconSizePx = 32;

// Text is left aligned, CentredText is centred across its rectangle, and Link becomes a LinkLabel
// instead of a plain QLabel.
enum class Kind { Text, CentredText, Link };

// One control of template 100: position and size in dialog units.
struct ControlTemplate {
    // Only nonzero ids enter items, so the logic can reach only those controls.
    int id;   // 0 for the fixed texts, which nothing names
    Kind kind;
    const char* text;
    int x, y, width, height;
};

// Controls are created in this order; rows with an empty text get theirs later from the logic
// through SetItemText.
const ControlTemplate kControls[] = {
    {ControlId::kAboutProductLine, Kind::CentredText, "", 74, 8, 172, 8},
    {ControlId::kAboutVersionLine, Kind::CentredText, "", 74, 18, 172, 8},
    {ControlId::kAboutReleaseLine, Kind::CentredText, "", 74, 28, 172, 8},
    {ControlId::kAboutDescription, Kind::CentredText, "", 14, 44, 291, 28},
    {ControlId::kAboutRightsNotice, Kind::CentredText, "", 44, 76, 232, 8},
    {0, Kind::CentredText, kAboutRightsSecondLine, 44, 86, 232, 8},
    {0, Kind::Text, "Phone:", 80, 120, 38, 8},
    {0, Kind::Text, kContactPhone, 120, 120, 63, 8},
    {0, Kind::Text, "FAX:", 80, 130, 38, 8},
    {0, Kind::Text, kContactFax, 120, 130, 63, 8},
    {0, Kind::Text, "Web:", 80, 140, 38, 8},
    {ControlId::kAboutWebLink, Kind::Link, "", 120, 140, 80, 8},
    {0, Kind::Text, "Email:", 80, 150, 38, 8},
    {ControlId::kAboutSalesLink, Kind::Link, "", 120, 150, 84, 8},
    {ControlId::kAboutSupportLink, Kind::Link, "", 120, 158, 92, 8},
    {0, Kind::Text, "Hours:", 80, 168, 38, 8},
    {0, Kind::Text, kContactHours, 120, 168, 124, 8},
    {0, Kind::Text, "Address:", 80, 178, 38, 8},
};
// Positions in dialog units of the controls built outside the table: the icon, the group box, the
// multi-line address and OK.
constexpr int kIconX = 13, kIconY = 12;
constexpr int kGroupX = 13, kGroupY = 108, kGroupWidth = 292, kGroupHeight = 100;
constexpr int kAddressX = 120, kAddressY = 178, kAddressWidth = 116, kAddressHeight = 25;
constexpr int kOkX = 124, kOkY = 216, kOkWidth = 69, kOkHeight = 16;

// Any button other than left or right, whichever it is, is reported as the middle button.
unsigned PressMessage(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) return MouseMessage::kLeftButtonDown;
    return button == Qt::RightButton ? MouseMessage::kRightButtonDown : MouseMessage::kMiddleButtonDown;
}

unsigned ReleaseMessage(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) return MouseMessage::kLeftButtonUp;
    return button == Qt::RightButton ? MouseMessage::kRightButtonUp : MouseMessage::kMiddleButtonUp;
}

// A read-only link field: reports every mouse message over it, and the focus should it ever get it,
// to the window logic, which decides what acts.
class LinkLabel : public QLabel {
public:
    LinkLabel(QWidget* parent, std::function<void(unsigned)> onMouse, std::function<void()> onFocus)
        : QLabel(parent), onMouse(std::move(onMouse)), onFocus(std::move(onFocus))
    {
        setFocusPolicy(Qt::NoFocus);
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::NoTextInteraction);
        setCursor(Qt::PointingHandCursor);
        QPalette linkPalette = palette();
        linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Link));
        setPalette(linkPalette);
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { onMouse(PressMessage(event->button())); }
    void mouseReleaseEvent(QMouseEvent* event) override { onMouse(ReleaseMessage(event->button())); }
    // Qt's default treats the second press of a double click as another press; it is not one.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // A left double click has its own message; for the other buttons the second press is sent
        // as a plain press.
        onMouse(event->button() == Qt::LeftButton ? MouseMessage::kLeftButtonDoubleClick : PressMessage(event->button()));
    }
    // Qt delivers move events here only while a button is held, since mouse tracking is not
    // switched on.
    void mouseMoveEvent(QMouseEvent*) override { onMouse(MouseMessage::kMove); }
    // The base handler runs first so the label's focus state is current when the logic is told;
    // with NoFocus only an explicit setFocus can bring this.
    void focusInEvent(QFocusEvent* event) override
    {
        QLabel::focusInEvent(event);
        onFocus();
    }

private:
    std::function<void(unsigned)> onMouse;
    std::function<void()> onFocus;
};

}  // namespace

AboutWindow::AboutWindow(Shell& shell, QWidget* parent) : QDialog(parent), dlg(*this, shell)
{
    // Title bar, system menu and close box, but no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    setFont(DialogFont());
    const DialogUnits units(font());
    // For example, with a base width of 6 px and height of 13 px, 318 units across give (318 * 6 +
    // 2) / 4 = 477 px and 241 down give (241 * 13 + 4) / 8 = 392 px.
    setFixedSize(units.ToPixelsX(kWidthDlu), units.ToPixelsY(kHeightDlu));
    CreateControls();
    // Runs after CreateControls because the logic's opening writes texts into the controls and
    // moves the window.
    dlg.OnInitDialog();
}

void AboutWindow::CreateControls()
{
    const DialogUnits units(font());

    auto* icon = new QLabel(this);
    // The icon is drawn at a fixed pixel size, not scaled by the dialog units.
    icon->setPixmap(windowIcon().pixmap(kIconSizePx, kIconSizePx));
    icon->setGeometry(units.ToPixelsX(kIconX), units.ToPixelsY(kIconY), kIconSizePx, kIconSizePx);

    auto* group = new QGroupBox("Contact information: ", this);
    // Made before the labels, so the labels created later stack above the box rather than under
    // it.
    group->setGeometry(units.ToPixels(kGroupX, kGroupY, kGroupWidth, kGroupHeight));

    for (const ControlTemplate& control : kControls) {
        QLabel* label = nullptr;
        if (control.kind == Kind::Link) {
            const int id = control.id;
            // The lambdas capture only the id and read the label's text at the moment of the
            // message, so the logic gets whatever SetItemText last put there.
            label = new LinkLabel(
                this,
                [this, id](unsigned message) { dlg.OnLinkClicked(message, Item(id)->text().toStdString()); },
                [this, id] { dlg.OnLinkFocus(id); });
        } else {
            label = new QLabel(QString::fromUtf8(control.text), this);
            label->setTextFormat(Qt::PlainText);
            if (control.kind == Kind::CentredText) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
        label->setGeometry(units.ToPixels(control.x, control.y, control.width, control.height));
        if (control.id != 0) {
            // The object name "item<id>" lets the control be found by name as well as through
            // Item.
            label->setObjectName(QString("item%1").arg(control.id));
            items[control.id] = label;
        }
    }

    QStringList addressLines;
    for (const char* line : kContactAddressLines) addressLines << QString::fromUtf8(line);
    auto* address = new QLabel(addressLines.join('\n'), this);
    address->setTextFormat(Qt::PlainText);
    address->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    address->setGeometry(units.ToPixels(kAddressX, kAddressY, kAddressWidth, kAddressHeight));

    // As the default button OK takes Enter; clicking it accepts, and QDialog's own Escape handling
    // rejects, both of which end exec.
    okButton = new QPushButton("OK", this);
    okButton->setGeometry(units.ToPixels(kOkX, kOkY, kOkWidth, kOkHeight));
    okButton->setDefault(true);
    okButton->setFocus();
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Returns null for an id that was never registered, such as 0.
QLabel* AboutWindow::Item(int id) const
{
    const auto it = items.find(id);
    return it == items.end() ? nullptr : it->second;
}

void AboutWindow::SetCaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void AboutWindow::SetItemText(int id, const std::string& text)
{
    // An unknown id is ignored.
    if (QLabel* item = Item(id)) item->setText(QString::fromStdString(text));
}

// Positions are within the screen's available area (the screen less its panels), whose top left
// corner is (0, 0) for the window logic, as for the update window.
void AboutWindow::MoveWindow(int x, int y)
{
    // Without a screen the area is empty with its corner at (0, 0), so x and y are used as they
    // stand.
    move(AvailableScreenArea(*this).topLeft() + QPoint(x, y));
    update();
}

int AboutWindow::ScreenWidth() const
{
    return AvailableScreenArea(*this).width();
}

int AboutWindow::ScreenHeight() const
{
    return AvailableScreenArea(*this).height();
}

// The frame geometry includes the title bar and borders, so the logic sizes and centres the outer
// window.
int AboutWindow::WindowWidth() const { return frameGeometry().width(); }
int AboutWindow::WindowHeight() const { return frameGeometry().height(); }

void AboutWindow::FocusOk() { okButton->setFocus(Qt::OtherFocusReason); }

void ShowAboutWindow(QWidget* parent, Shell& shell)
{
    // The window lives on the stack: exec blocks until it closes and the window is destroyed on
    // return.
    AboutWindow window(shell, parent);
    window.exec();
}
