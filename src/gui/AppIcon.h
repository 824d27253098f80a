#pragma once
#include <QIcon>

// The application's icon, drawn at start-up in the sizes a title bar, task bar and switcher ask
// for: a keyboard wedge with an arrow that loads new firmware into it.
QIcon MakeAppIcon();

// The icon the windows show: the installed icon theme's "pellacore-update" when there is one (the
// package installs it in hicolor), else the drawn one.
QIcon AppIcon();
