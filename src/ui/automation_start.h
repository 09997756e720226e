// How the program starts in automation mode (/AUTOMATE as the first argument).
#pragma once

#include <QString>

// True when argument is the automation switch, in any case.
bool isAutomationSwitch(const QString& argument);

// Before the application object is made: in automation mode with no display named and no
// platform chosen, the program runs on the offscreen platform rather than aborting.
void chooseAutomationPlatform(int argc, char** argv);

// After the application object is made: true when the program has no display to show a box
// on (the offscreen or minimal platform).
bool runsWithoutDisplay();
