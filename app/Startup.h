#pragma once
// The program's start-up steps, shared by main() and the tests so that both
// run the window the same way.

namespace quenvar {

inline constexpr const char* ApplicationTitle = "Quenvar";

// Sets the application title (the caption of error boxes). It is set as the
// application name: a display name would also be appended to every window
// caption on X11, and the window's caption is its own.
void InitializeApplication();

// Whether the window has somewhere to appear. Qt aborts the program when it
// finds no display; main() checks first and explains instead.
bool DisplayAvailable();

// What main() prints when there is no display.
inline constexpr const char* NoDisplayMessage =
    "quenvar: no display to show the window on (DISPLAY is not set).\n"
    "quenvar-cli does the same lookups in a terminal: quenvar-cli @SERVER NAME\n";

}  // namespace quenvar
