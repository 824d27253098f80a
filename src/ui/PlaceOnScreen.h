#pragma once

// Placement of a window of the given size on the screen (its available area, whose top-left corner
// is 0, 0): centred across, a quarter of the free height from the top, divisions truncating; 0 in a
// direction where the window does not fit, so it never starts off the area. A window larger than the
// screen (large fonts, scaling) would otherwise start above or left of it, with its title bar and
// buttons out of reach.
struct ScreenPosition {
    int x;
    int y;
};

inline ScreenPosition PlaceOnScreen(int screenWidth, int screenHeight, int windowWidth, int windowHeight)
{
    const int x = (screenWidth - windowWidth) / 2;
    const int y = (screenHeight - windowHeight) / 4;
    return {x > 0 ? x : 0, y > 0 ? y : 0};
}
