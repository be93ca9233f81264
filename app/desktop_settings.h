// What the program takes from the desktop before its windows are made: the user's number, currency
// and date conventions for everything shown to or typed by the user, and the measuring of fonts.
#pragma once

namespace app {

// Installs the user's format settings (the locale the environment names), with their decimal
// separator for the numbers the grids fit to their columns, and Qt's font measuring.
// The C library's own numeric conventions, which Qt's application object sets from the same locale,
// go back to the portable ones, so that number texts of files and internal conversions never depend
// on the machine. Call once, after the application object is made.
void InstallDesktopSettings();

}  // namespace app
