// SPDX-License-Identifier: GPL-3.0-or-later
// The help and the "Tools" menu's companion programs as the window runs them: the core opens
// or starts them, and what could not be done is told here in a box.
//
// Threads: UI thread only.
#pragma once

#include <QString>

class Dialogs;
class QWidget;
class Shell;
struct CompanionTool;

// Opens a help topic (empty: the start page). A help that cannot be opened is reported in an
// error box, as every error that reaches the top of a command, saying what to install when
// the help is there and no browser took it.
void showHelp(Dialogs& dialogs, Shell& shell, QWidget* owner, const QString& topic);
// Opens a folder in the file manager; a folder nothing took is reported in a box that says
// what to install.
void openFolder(Dialogs& dialogs, Shell& shell, QWidget* owner, const QString& folder);
// Starts a companion program with an empty argument, or tells the user where to get it and
// opens its page.
void runCompanionTool(Dialogs& dialogs, Shell& shell, const CompanionTool& tool);
