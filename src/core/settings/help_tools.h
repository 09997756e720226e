// SPDX-License-Identifier: GPL-3.0-or-later
// The help and the companion programs of the "Tools" menu: where they are and how they are
// opened. What became of it comes back as a value; the window tells the user (help_commands.h).
//
// Threads: UI thread only.
#pragma once

#include <QList>
#include <QString>

class Shell;

// Help topics (anchors in the help's index.html).
inline constexpr const char* kHelpMainWindowTopic = "main-window";

// The folder of the help, found from the executable (see install_layout.h); LUMAPORT_HELP_DIR
// points elsewhere.
QString helpFolder();
// The help's start page, a full path.
QString helpFilePath();

// What became of a request to open the help.
struct HelpOutcome {
    bool opened = false;
    QString failure; // "Unable to open help file " + path, when not opened
};

// One entry of the "Tools" menu: a program of the same maker.
struct CompanionTool {
    QString caption;
    QString name;   // internal name, the middle of its settings key
    QString exe;    // executable file name
    QString folder; // page folder on the maker's web server

    QString settingsKey() const; // "Software\Tarnwick\<name>\Settings"
    QString page() const;        // "<maker's web site>/<folder>/index.shtml?ref=lumaport"
};

// The "Tools" menu, in menu order.
const QList<CompanionTool>& companionTools();
// The entries the "Tools" menu shows. With the maker's server every one (one not installed
// points to its page there); without one, as the packages are built, only those installed on
// this machine, as a page that is not there would only puzzle the user.
QList<CompanionTool> menuCompanionTools(bool hasMakerServer);

// Opens the HTML help (topic is an anchor, may be empty); fails when the file is missing or
// nothing took it.
HelpOutcome openHelpFile(Shell& shell, const QString& file, const QString& topic);
// openHelpFile on the help's start page.
HelpOutcome openHelp(Shell& shell, const QString& topic);

enum class CompanionOutcome { Started, NotInstalled };
// Starts a companion program found through its settings key (the user's installation before
// the machine's), with one argument handed over as it is.
CompanionOutcome startCompanionProgram(Shell& shell, const QString& key, const QString& exe,
                                       const QString& argument);
// Where a companion program is installed (the user's installation before the machine's): the
// executable's full path, or empty when it is not there.
QString companionProgramPath(const QString& key, const QString& exe);
// What the user is told about a companion that is not installed, before its page opens.
QString companionNotFoundText();
