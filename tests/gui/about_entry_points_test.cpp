// The about window opened from the update window's context-menu entry and from its "Contact
// Information" button: the same window, modal over the update window, with links through the same
// shell.
#include "gui/AboutWindow.h"
#include "tests/gui/UpdateWindowFixture.h"
#include "app/ContactInfo.h"
#include "ui/ControlIds.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

// What a person sees of an about window, and who owns it.
struct AboutSnapshot {
    bool isAboutWindow = false;
    bool modalOverUpdateWindow = false;
    std::string title;
    std::vector<std::string> texts;
    QSize size;
    QPoint position;
    std::vector<std::string> opened;   // what a press on the web link opened

    bool operator==(const AboutSnapshot&) const = default;
};

class AboutEntryPoints : public UpdateWindowFixture {
protected:
    // Runs open (which shows the about window modally), looks at the window, presses its web link,
    // and closes it with OK.
    AboutSnapshot OpenAndLook(const std::function<void()>& open)
    {
        AboutSnapshot seen;
        world.shell.opened.clear();
        OnNextModal(window.get(), [&](QWidget* modal) {
            auto* about = dynamic_cast<AboutWindow*>(modal);
            seen.isAboutWindow = about != nullptr;
            if (!about) {
                modal->close();
                return;
            }
            seen.modalOverUpdateWindow = about->isModal() && about->parentWidget() == window.get();
            seen.title = about->windowTitle().toStdString();
            for (const QLabel* label : about->findChildren<QLabel*>())
                seen.texts.push_back(label->text().toStdString());
            seen.size = about->size();
            seen.position = about->pos();
            QLabel* web = about->Item(ControlId::kAboutWebLink);
            const QPointF at(2, 2);
            QMouseEvent press(QEvent::MouseButtonPress, at, web->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(web, &press);
            seen.opened = world.shell.opened;
            about->OkButton()->click();
        });
        open();
        return seen;
    }
};

TEST_F(AboutEntryPoints, TheContextMenuEntryAndContactInformationShowTheSameWindow)
{
    window->InitDialog();
    window->show();

    QAction* aboutEntry = nullptr;
    for (QAction* action : window->SystemMenu()->actions()) {
        if (action->text().startsWith("About ")) aboutEntry = action;
    }
    ASSERT_NE(aboutEntry, nullptr);
    auto* contact = qobject_cast<QPushButton*>(window->Item(ControlId::kContactInformation));
    ASSERT_NE(contact, nullptr);

    const AboutSnapshot fromMenu = OpenAndLook([&] { aboutEntry->trigger(); });
    const AboutSnapshot fromButton = OpenAndLook([&] { contact->click(); });

    EXPECT_TRUE(fromMenu.isAboutWindow);
    EXPECT_TRUE(fromMenu.modalOverUpdateWindow);
    EXPECT_EQ(fromMenu.title, "About Pellacore AT Keyboard Wedge Update");
    EXPECT_EQ(fromMenu.opened, std::vector<std::string>{std::string("http://") + kContactWebAddress});
    EXPECT_TRUE(fromMenu == fromButton) << "the two entry points differ";
    EXPECT_EQ(fromMenu.texts, fromButton.texts);
}

}  // namespace
