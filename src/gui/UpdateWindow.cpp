#include "gui/UpdateWindow.h"

#include "gui/AboutWindow.h"
#include "gui/AppIcon.h"
#include "gui/DialogUnits.h"
#include "gui/ScreenArea.h"
#include "gui/WindowHints.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/ControlIds.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimerEvent>

namespace {

// What stands in for a face the machine lacks (the emphasized lines' "Microsoft Sans Serif").
const QStringList kSansFallbacks = {"Liberation Sans", "Arial", "Nimbus Sans", "DejaVu Sans"};
const QColor kEmphasisColour(192, 0, 0);

enum class Kind { PushButton, Text, CentredText, GroupBox, Radio };

// One control of the window's template: position and size in dialog units.
struct ControlTemplate {
    int id;   // 0 for the group boxes, which no handler names
    Kind kind;
    const char* text;
    int x, y, width, height;
};

// Rows of the port choices and the status lines.
constexpr int kPortColumns = 11;
constexpr int kPortLeftDlu = 18, kPortPitchDlu = 56, kPortWidthDlu = 52, kPortHeightDlu = 12;
constexpr int kPortRowTopDlu[2] = {45, 66};
constexpr int kStatusLeftDlu = 18, kStatusWidthDlu = 611, kStatusLineHeightDlu = 10;
constexpr int kResultLineHeightDlu = 14;
constexpr int kStatusPitchDlu = 17;
constexpr int kStatusTopDlu = 232;
constexpr int kButtonWidthDlu = 100, kButtonHeightDlu = 14, kButtonTopDlu = 352;
constexpr int kButtonLeftDlu[4] = {7, 184, 362, 540};   // Contact, Refresh, Begin, Done

// The template in tab order; the port choices are added after the "Serial Port: " box and the status
// lines after the "Firmware Update Status: " box, in the order the window's template has them.
const ControlTemplate kHead[] = {
    {ControlId::kDone, Kind::PushButton, "Done", kButtonLeftDlu[3], kButtonTopDlu, kButtonWidthDlu,
     kButtonHeightDlu},
    {ControlId::kProductLine, Kind::CentredText, "", 7, 9, 633, 11},
    {0, Kind::GroupBox, "Serial Port: ", 7, 28, 633, 60},
};
const ControlTemplate kMiddle[] = {
    {0, Kind::GroupBox, "Instructions: ", 7, 100, 633, 104},
    {ControlId::kInstructions, Kind::Text, "", 18, 118, 611, 76},
    {0, Kind::GroupBox, "Firmware Update Status: ", 7, 214, 633, 124},
};
// Status lines top to bottom, with their template texts.
const ControlTemplate kStatusLines[] = {
    {ControlId::kFirmwareFileLine, Kind::Text, "Firmware file  =", 0, 0, 0, 0},
    {ControlId::kFirmwareVersionLine, Kind::Text, "", 0, 0, 0, 0},
    {ControlId::kBootLoaderVersionLine, Kind::Text, "", 0, 0, 0, 0},
    {ControlId::kProgressLine, Kind::Text, "", 0, 0, 0, 0},
    {ControlId::kResultLine, Kind::Text, "", 0, 0, 0, 0},
};
const ControlTemplate kTail[] = {
    {ControlId::kRefreshSerialPorts, Kind::PushButton, "Refresh Serial Ports", kButtonLeftDlu[1],
     kButtonTopDlu, kButtonWidthDlu, kButtonHeightDlu},
    {ControlId::kBeginUpdate, Kind::PushButton, "Begin Update", kButtonLeftDlu[2], kButtonTopDlu,
     kButtonWidthDlu, kButtonHeightDlu},
    {ControlId::kContactInformation, Kind::PushButton, "Contact Information", kButtonLeftDlu[0],
     kButtonTopDlu, kButtonWidthDlu, kButtonHeightDlu},
};

// A private message of the window logic, queued on the window's event loop.
class PostedMessageEvent : public QEvent {
public:
    explicit PostedMessageEvent(unsigned message) : QEvent(Type()), message(message) {}
    static QEvent::Type Type()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    const unsigned message;
};

QMessageBox::Icon BoxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QString FromText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

UpdateWindow::UpdateWindow(Shell& shell, QWidget* parent) : QDialog(parent), shell(shell)
{
    // A top-level window of its own (own task bar entry), with a system menu and a minimise box,
    // no maximise box and a size the user cannot change.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    QWidget::setFont(DialogFont());
    SetFont(FontSpec{});

    const DialogUnits units(font());
    setFixedSize(units.ToPixelsX(kWidthDlu), units.ToPixelsY(kHeightDlu));
    CreateControls();

    systemMenu = new QMenu(this);
    systemMenu->setObjectName("systemMenu");
    closeAction = systemMenu->addAction("Close");
    connect(closeAction, &QAction::triggered, this,
            [this] { OnSystemMenuCommand(SystemCommand::kClose); });
}

UpdateWindow::~UpdateWindow() { Destroy(); }

void UpdateWindow::CreateControls()
{
    const DialogUnits units(font());
    QWidget* previousTabStop = nullptr;
    auto place = [&](const ControlTemplate& control) {
        QWidget* widget = nullptr;
        const QString text = control.text;
        switch (control.kind) {
        case Kind::PushButton: {
            auto* button = new QPushButton(text, this);
            // Enter belongs to the window (the default command), never to a focused button.
            button->setAutoDefault(false);
            button->setDefault(false);
            widget = button;
            break;
        }
        case Kind::Text:
        case Kind::CentredText: {
            auto* label = new QLabel(this);
            // Static texts show "&" as itself.
            label->setTextFormat(Qt::PlainText);
            label->setText(text);
            const Qt::Alignment across = control.kind == Kind::CentredText ? Qt::AlignHCenter : Qt::AlignLeft;
            label->setAlignment(across | Qt::AlignTop);
            label->setWordWrap(control.id == ControlId::kInstructions);
            widget = label;
            break;
        }
        case Kind::GroupBox: widget = new QGroupBox(text, this); break;
        case Kind::Radio: {
            auto* radio = new QRadioButton(text, this);
            portChoices->addButton(radio, control.id);
            widget = radio;
            break;
        }
        }
        widget->setGeometry(units.ToPixels(control.x, control.y, control.width, control.height));
        if (control.id != 0) AddItem(control.id, widget);
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previousTabStop) setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        }
    };

    portChoices = new QButtonGroup(this);
    portChoices->setExclusive(true);
    for (const auto& control : kHead) place(control);
    for (int slot = 0; slot < ControlId::kPortChoiceCount; ++slot) {
        const int row = slot / kPortColumns, column = slot % kPortColumns;
        place({ControlId::kFirstPortChoice + slot, Kind::Radio, "", kPortLeftDlu + column * kPortPitchDlu,
               kPortRowTopDlu[row], kPortWidthDlu, kPortHeightDlu});
    }
    for (const auto& control : kMiddle) place(control);
    int top = kStatusTopDlu;
    for (ControlTemplate line : kStatusLines) {
        line.x = kStatusLeftDlu;
        line.y = top;
        line.width = kStatusWidthDlu;
        line.height = line.id == ControlId::kResultLine ? kResultLineHeightDlu : kStatusLineHeightDlu;
        place(line);
        top += kStatusPitchDlu;
    }
    for (const auto& control : kTail) place(control);

    connect(Button(ControlId::kDone), &QAbstractButton::clicked, this,
            [this] { Dispatch([](CKRTX_UpdateDlg& d) { d.OnDone(); }); });
    connect(Button(ControlId::kBeginUpdate), &QAbstractButton::clicked, this,
            [this] { Dispatch([](CKRTX_UpdateDlg& d) { d.OnBeginUpdate(); }); });
    connect(Button(ControlId::kRefreshSerialPorts), &QAbstractButton::clicked, this,
            [this] { Dispatch([](CKRTX_UpdateDlg& d) { d.OnRefreshSerialPorts(); }); });
    connect(Button(ControlId::kContactInformation), &QAbstractButton::clicked, this,
            [this] { Dispatch([](CKRTX_UpdateDlg& d) { d.OnContactInformation(); }); });
}

void UpdateWindow::AddItem(int id, QWidget* widget)
{
    widget->setObjectName(QString("control_%1").arg(id));
    widget->setProperty("controlId", id);
    items.insert(id, widget);
}

QAbstractButton* UpdateWindow::Button(int id) const { return qobject_cast<QAbstractButton*>(Item(id)); }

void UpdateWindow::SetDialog(CKRTX_UpdateDlg& dialog) { dlg = &dialog; }

void UpdateWindow::InitDialog()
{
    if (opened || !dlg) return;
    opened = true;
    Dispatch([](CKRTX_UpdateDlg& d) { d.OnInitDialog(); });
    // The first tab stop holds the focus when the window opens.
    Item(ControlId::kDone)->setFocus(Qt::TabFocusReason);
}

int UpdateWindow::DoModal()
{
    InitDialog();
    if (destroyed) return result();
    return exec();
}

template <class Handler>
void UpdateWindow::Dispatch(Handler handler)
{
    if (!dlg || destroyed) return;
    handler(*dlg);
    Restyle();
}

void UpdateWindow::Restyle()
{
    if (!dlg) return;
    for (int id : {ControlId::kProductLine, ControlId::kResultLine}) {
        QWidget* line = Item(id);
        if (dlg->CtlColor(id).emphasized) {
            line->setFont(emphasisFont);
            QPalette palette;
            palette.setColor(QPalette::WindowText, kEmphasisColour);
            line->setPalette(palette);
        } else {
            // Empty font and palette: the window's own again.
            line->setFont(QFont());
            line->setPalette(QPalette());
        }
    }
}

void UpdateWindow::RequestClose()
{
    if (!closeEnabled) return;
    Dispatch([](CKRTX_UpdateDlg& d) { d.OnDone(); });
}

void UpdateWindow::OnSystemMenuCommand(unsigned command)
{
    bool handled = true;
    Dispatch([&](CKRTX_UpdateDlg& d) { handled = d.OnSysCommand(command); });
    if (!handled) DefaultSystemCommand(command);
}

void UpdateWindow::Destroy()
{
    if (destroyed || !dlg || !opened) return;
    destroyed = true;
    dlg->OnDestroy();
    for (int qtTimer : std::as_const(timers)) killTimer(qtTimer);
    timers.clear();
}

// ---- DialogHost ----

void UpdateWindow::SetCaption(const std::string& text) { setWindowTitle(FromText(text)); }

void UpdateWindow::SetItemText(int id, const std::string& text)
{
    QWidget* widget = Item(id);
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(FromText(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(FromText(text));
    Restyle();
}

std::string UpdateWindow::GetItemText(int id) const
{
    QWidget* widget = Item(id);
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
    return {};
}

void UpdateWindow::EnableItem(int id, bool enable)
{
    if (QWidget* widget = Item(id)) widget->setEnabled(enable);
}

bool UpdateWindow::IsItemEnabled(int id) const
{
    QWidget* widget = Item(id);
    return widget && widget->isEnabledTo(const_cast<UpdateWindow*>(this));
}

void UpdateWindow::ShowItem(int id, bool show)
{
    if (QWidget* widget = Item(id)) widget->setHidden(!show);
}

void UpdateWindow::SetItemToolTip(int id, const std::string& text)
{
    if (QWidget* widget = Item(id)) widget->setToolTip(FromText(text));
}

void UpdateWindow::CheckRadioButton(int first, int last, int check)
{
    // An exclusive group keeps one button checked; lift that while clearing the others.
    portChoices->setExclusive(false);
    for (int id = first; id <= last; ++id)
        if (QAbstractButton* button = Button(id)) button->setChecked(id == check);
    portChoices->setExclusive(true);
}

int UpdateWindow::GetCheckedRadioButton(int first, int last) const
{
    for (int id = first; id <= last; ++id)
        if (QAbstractButton* button = Button(id); button && button->isChecked()) return id;
    return 0;
}

void UpdateWindow::ShowMessageBox(const MessageBoxRequest& request)
{
    QMessageBox box(BoxIcon(request.icon), FromText(request.title), FromText(request.text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    const std::string details = WithHint(request.details, WindowHint(request.fault));
    if (!details.empty()) box.setDetailedText(FromText(details));
    box.exec();
}

void UpdateWindow::AppendSystemMenuAbout(const std::string& text)
{
    if (aboutAction) return;
    systemMenu->addSeparator();
    // The text keeps its "&&", which a menu shows as one "&".
    aboutAction = systemMenu->addAction(FromText(text));
    aboutAction->setEnabled(aboutEnabled);
    connect(aboutAction, &QAction::triggered, this,
            [this] { OnSystemMenuCommand(SystemCommand::kAbout); });
}

void UpdateWindow::EnableSystemMenuItem(unsigned command, bool enable)
{
    if (command == SystemCommand::kClose) {
        closeEnabled = enable;
        closeAction->setEnabled(enable);
    } else if (command == SystemCommand::kAbout) {
        aboutEnabled = enable;
        if (aboutAction) aboutAction->setEnabled(enable);
    }
}

void UpdateWindow::ShowAboutDialog() { ShowAboutWindow(this, shell); }

void UpdateWindow::DefaultSystemCommand(unsigned command)
{
    constexpr unsigned kMinimize = 0xF020, kRestore = 0xF120;
    switch (command & 0xFFF0u) {
    case SystemCommand::kClose: RequestClose(); break;
    case kMinimize: showMinimized(); break;
    case kRestore: showNormal(); break;
    default: break;
    }
}

// Positions are within the screen's available area (the screen less its panels), whose top left
// corner is (0, 0) for the window logic.
void UpdateWindow::MoveWindow(int x, int y)
{
    move(AvailableScreenArea(*this).topLeft() + QPoint(x, y));
    repaint();
}

int UpdateWindow::ScreenWidth() const
{
    return AvailableScreenArea(*this).width();
}

int UpdateWindow::ScreenHeight() const
{
    return AvailableScreenArea(*this).height();
}

int UpdateWindow::WindowWidth() const { return frameGeometry().width(); }

int UpdateWindow::WindowHeight() const { return frameGeometry().height(); }

void UpdateWindow::SetFont(const FontSpec& requested)
{
    QFont font;
    font.setFamilies(QStringList{FromText(requested.face)} + kSansFallbacks);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(requested.pointSizeTenths / 10.0);
    font.setWeight(static_cast<QFont::Weight>(requested.weight));
    emphasisFont = font;
    Restyle();
}

void UpdateWindow::PostPrivateMessage(unsigned message)
{
    QCoreApplication::postEvent(this, new PostedMessageEvent(message));
}

int UpdateWindow::SetTimer(int id, int periodMs)
{
    KillTimer(id);
    const int qtTimer = startTimer(periodMs);
    if (qtTimer == 0) return 0;
    timers.insert(id, qtTimer);
    return id == 0 ? qtTimer : id;
}

void UpdateWindow::KillTimer(int id)
{
    if (timers.contains(id)) killTimer(timers.take(id));
}

void UpdateWindow::PostPaintAndPumpMessage()
{
    update();
    QCoreApplication::processEvents();
}

void UpdateWindow::RepaintNow() { repaint(); }

void UpdateWindow::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void UpdateWindow::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

void UpdateWindow::EndDialog(int result) { done(result); }

// ---- QDialog ----

// The end of the modal run is the window's end: the logic's destruction handler runs here, once.
void UpdateWindow::done(int result)
{
    QDialog::done(result);
    Destroy();
}

// The default command (Enter) does nothing but ask the logic, which leaves the window open.
void UpdateWindow::accept()
{
    Dispatch([](CKRTX_UpdateDlg& d) { d.OnOK(); });
}

void UpdateWindow::reject() { RequestClose(); }

bool UpdateWindow::event(QEvent* event)
{
    if (event->type() == PostedMessageEvent::Type()) {
        const unsigned message = static_cast<PostedMessageEvent*>(event)->message;
        Dispatch([message](CKRTX_UpdateDlg& d) { d.OnPostedMessage(message); });
        return true;
    }
    return QDialog::event(event);
}

void UpdateWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: accept(); break;
    case Qt::Key_Escape: RequestClose(); break;
    default: QDialog::keyPressEvent(event); return;
    }
    event->accept();
}

// The close box is the system menu's Close; while Close is greyed the request is refused.
void UpdateWindow::closeEvent(QCloseEvent* event)
{
    if (!destroyed && closeEnabled) OnSystemMenuCommand(SystemCommand::kClose);
    if (destroyed)
        event->accept();
    else
        event->ignore();
}

// The menu opens and this returns at once: a right click can arrive through the one message each
// page of a transfer lets through, and a loop of the menu's own would hold the transfer (and the
// device waiting for its next page) for as long as the menu stayed open. Its entries act later,
// from the window's own loop.
void UpdateWindow::contextMenuEvent(QContextMenuEvent* event)
{
    systemMenu->popup(event->globalPos());
    event->accept();
}

void UpdateWindow::timerEvent(QTimerEvent* event)
{
    for (auto it = timers.cbegin(); it != timers.cend(); ++it) {
        if (it.value() == event->timerId()) {
            const int id = it.key();
            Dispatch([id](CKRTX_UpdateDlg& d) { d.OnTimer(id); });
            return;
        }
    }
    QDialog::timerEvent(event);
}
