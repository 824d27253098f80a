#pragma once
#include <string>

// Whether the window can be shown, decided before the QApplication is made: Qt ends the process
// with abort() (exit status 134, after its plug-in message) when its platform cannot start, so a
// shell without a display gets a plain message and exit status 1 instead. Returns an empty text
// when the window may open, otherwise why not ("no display is set", "cannot open the X display
// :97"). May connect to the X server once, and closes that connection at once.
std::string MissingGraphicalSession();

// The platform Qt is asked to start, for a message: "\"wayland\" (QT_QPA_PLATFORM)", or "the
// default one" when QT_QPA_PLATFORM is not set.
std::string QtPlatformName();
