#pragma once
#include <QIcon>

// The application's icon, drawn at start-up in the sizes a title bar, task bar and switcher ask
// for: a keyboard wedge with an arrow that loads new firmware into it.
QIcon MakeAppIcon();
