// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop knows the program by: its name, its desktop file (so that docks and window
// lists match its windows to the installed launcher and its icon) and the icon every window shows.
//
// Threads: UI thread only.
#pragma once

// Sets the application name, the desktop file name and the window icon that every window and
// message box of the program inherits. Needs the QApplication.
void applyProgramIdentity();
