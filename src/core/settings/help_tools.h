// The help and the companion programs of the "Tools" menu, as the main window uses them.
//
// Threads: UI thread only.
#pragma once

#include <QList>
#include <QString>

class QWidget;

// Help topics (anchors in the help's index.html).
inline constexpr const char* kHelpMainWindowTopic = "main-window";

// The folder of the help, found from the executable (see install_layout.h); LUMAPORT_HELP_DIR
// points elsewhere.
QString helpFolder();
// The help's start page, a full path.
QString helpFilePath();
// Opens a help topic (empty: the start page). A help that cannot be opened is reported in an
// error box, as every error that reaches the top of a command.
void showHelp(QWidget* owner, const QString& topic);

// One entry of the "Tools" menu: a program of the same maker.
struct CompanionTool {
    QString caption;
    QString name;   // internal name, the middle of its settings key
    QString exe;    // executable file name
    QString folder; // page folder on the maker's web server

    QString settingsKey() const; // "Software\Tarnwick\<name>\Settings"
    QString page() const;        // "<maker's web site>/<folder>/index.shtml?ref=lumaport"
    void run() const;            // runCompanionProgram with an empty argument
};

// The "Tools" menu, in menu order.
const QList<CompanionTool>& companionTools();

// Opens the HTML help (topic is an anchor, may be empty); throws std::runtime_error with
// "Unable to open help file " + path when the file is missing or cannot be opened.
void openHelpFile(const QString& file, const QString& topic);
// Starts a companion program found through its settings key, or tells the user where to get it.
void runCompanionProgram(const QString& key, const QString& exe, const QString& argument,
                         const QString& page);
