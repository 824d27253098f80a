/*
 * Places the about window and sets its texts at start, then turns clicks on its three link fields
 * into shell opens. LinkTarget maps a link's text to a mailto target carrying a fixed subject, or
 * to the web address with a scheme in front.
 */
#include "ui/CAboutDlg.h"

#include "app/Version.h"
#include "app/ContactInfo.h"
#include "app/Texts.h"
#include "ui/ControlIds.h"
#include "ui/PlaceOnScreen.h"

#include <string>

namespace {
constexpr const char* kReleaseDate = "January 26, 2016";
constexpr const char* kRightsFirstLine = "Copyright (C) 2016 Tolvenmark Systems, Inc.";
constexpr const char* kMailSubject = "?Subject=Firmware Update Program";
constexpr const char* kWebScheme = "http://";
}  // namespace

bool CAboutDlg::OnInitDialog()
{
    // Only the window's position is computed here from the screen and window sizes; MoveWindow
    // keeps its size.
    const ScreenPosition at =
        PlaceOnScreen(host.ScreenWidth(), host.ScreenHeight(), host.WindowWidth(), host.WindowHeight());
    host.MoveWindow(at.x, at.y);

    host.SetCaption(std::string("About ") + Text::kDeviceName + " Update");
    host.SetItemText(ControlId::kAboutProductLine, std::string(Text::kDeviceName) + " Firmware Update");
    host.SetItemText(ControlId::kAboutVersionLine, std::string("Version ") + kProgramVersion);
    host.SetItemText(ControlId::kAboutReleaseLine, std::string("Released ") + kReleaseDate);
    host.SetItemText(ControlId::kAboutRightsNotice, kRightsFirstLine);
    host.SetItemText(ControlId::kAboutDescription,
                     std::string("This update utility can only be used to update the\n") + Text::kDeviceName +
                         " firmware.");

    host.SetItemText(ControlId::kAboutWebLink, kContactWebAddress);
    host.SetItemText(ControlId::kAboutSalesLink, kContactSalesEmail);
    host.SetItemText(ControlId::kAboutSupportLink, kContactSupportEmail);
    return true;
}

std::string CAboutDlg::LinkTarget(const std::string& linkText)
{
    // Sales is checked before support and both before web, so a text holding two addresses opens
    // the first found in that order.
    for (const char* mail : {kContactSalesEmail, kContactSupportEmail}) {
        // The result is "mailto:", then the address, then "?Subject=Firmware Update Program".
        if (linkText.find(mail) != std::string::npos) return std::string("mailto:") + mail + kMailSubject;
    }
    if (linkText.find(kContactWebAddress) != std::string::npos) return std::string(kWebScheme) + kContactWebAddress;
    return {};
}

void CAboutDlg::OnLinkClicked(unsigned mouseMessage, const std::string& linkText)
{
    // Moves, releases, double clicks and other buttons open nothing, so one click opens a link
    // once.
    if (mouseMessage != MouseMessage::kLeftButtonDown) return;
    const std::string target = LinkTarget(linkText);
    if (target.empty()) return;
    shell.Open(target);
}

void CAboutDlg::OnLinkFocus(int id)
{
    // Covers every id from the web link to the support link inclusive; focus passes to OK at once,
    // so no link keeps it.
    if (id >= ControlId::kAboutWebLink && id <= ControlId::kAboutSupportLink) host.FocusOk();
}
