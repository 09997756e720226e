// Settings record and the small shared routines: configuration store, name and size texts,
// help and companion programs.
//
// Threads: config is owned by the UI thread. formatFileSize and removeFileExtension are pure and
// run on any thread. Workers do not read config directly: a run takes a copy of what it needs.
#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

struct Settings {
    QString path;
    QString output;
    QString recent;
    bool samefolder = false;
    qint32 width = 0;
    qint32 height = 0;
    bool openfolder = false;
    qint32 col0 = 0;
    qint32 col1 = 0;
    qint32 col2 = 0;
    qint32 col3 = 0;
    qint32 col4 = 0;
    qint32 jpgquality = 0;
    qint32 codec = 0;
    bool recurse = false;
    bool keepfolder = false;
    bool checkupdates = false;
    qint32 overwrite = 0;
    qint32 priority = 0;
    qint32 threads = 0;
};

// The one settings record of the process.
extern Settings config;

// The key of the settings under the user's root.
inline constexpr const char* kSettingsKey = "Software\\Tarnwick\\lumaport\\Settings";

void loadSettings(Settings& out);
void saveSettings(Settings cfg);

int processorCount();
// Tests pretend another machine; 0 restores the real count.
void setProcessorCountForTesting(int count);
QString picturesFolder();
// The folder of the running executable with a trailing separator.
QString executableFolder();

// Removes leading and trailing blanks and control characters.
QString trimControls(const QString& s);

QString formatFileSize(qint64 size);
QString removeFileExtension(const QString& name);

// Opens the HTML help (topic is an anchor, may be empty); throws std::runtime_error with
// "Unable to open help file " + path when the file is missing or cannot be opened.
void openHelpFile(const QString& file, const QString& topic);
// Starts a companion program found through its settings key, or tells the user where to get it.
void runCompanionProgram(const QString& key, const QString& exe, const QString& argument,
                         const QString& page);
