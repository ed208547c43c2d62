// The framed title box across the top nine rows, in which every later
// screen of the player lives.
#pragma once

// The text of the contact line under the title (10 characters).
inline constexpr const char* ContactLine = "zq@example";

// Clears the whole screen and draws the box, the title and the contact
// line. Afterwards the console window is the inside of the box and
// TextAttribute is 0x17.
void DrawTitleScreen();
