// SPDX-License-Identifier: GPL-3.0-or-later
// How the program starts in automation mode (/AUTOMATE as the first argument).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// True when argument is the automation switch, in any case.
bool isAutomationSwitch(const QString& argument);

// Before the application object is made: in automation mode with no display named and no
// platform chosen, the program runs on the offscreen platform rather than aborting.
void chooseAutomationPlatform(int argc, char** argv);

// In automation mode, before anything else runs: the warnings Qt's platforms give for what
// they cannot do with a window nobody sees (its opacity, its size hints), and the one about a
// missing runtime folder under cron, are left out of standard error, which is for our own
// lines; every other message is written as before.
void quietPlatformMessages(int argc, char** argv);
// Whether a Qt message is one of those.
bool isPlatformChatter(const QString& message);

// After the application object is made: true when the program has no display to show a box
// on (the offscreen or minimal platform).
bool runsWithoutDisplay();

// The arguments (after the program's name) whose bytes Qt's file-name codec cannot carry: a
// name that is not UTF-8 would reach the program changed, and so name another file or none.
QList<QByteArray> unrepresentableArguments(int argc, char** argv);
