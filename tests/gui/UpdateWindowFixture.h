#pragma once
// A real update window on Qt's offscreen platform, hosting the real window logic against the fakes
// of the machine, with a usable firmware description and two installed ports (COM1 and COM3).
#include "app/CKRTX_UpdateApp.h"
#include "gui/UpdateWindow.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/OffscreenQt.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <memory>

#include <gtest/gtest.h>

class UpdateWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    UpdateWindowFixture()
    {
        window->SetDialog(dlg);
        dir.Write("Pellacore_AT.txt", "2.0.0.52\r\nPellacore_AT.bin\r\n");
        dir.Write("Pellacore_AT.bin", std::string(1500, '\x5A'));
        world.ports.Install({"COM1", "COM3"});
    }
    // The window ends before the logic it calls into.
    ~UpdateWindowFixture() override { window.reset(); }

    template <class W = QWidget>
    W* Item(int id) const
    {
        return qobject_cast<W*>(window->Item(id));
    }

    FakeWorld world;
    TempDir dir;      // the program's folder
    TempDir images;   // the temporary folder of the page images
    CKRTX_UpdateApp app{"pellacore-update", world.settings};
    std::unique_ptr<UpdateWindow> window = std::make_unique<UpdateWindow>(world.shell);
    CKRTX_UpdateDlg dlg{app, world.platform, *window, {dir.Dir(), images.Dir(), ""}};
};
