// The settings record and its loading from and saving to the settings store.
//
// Threads: the program's record (owned by its AppContext) belongs to the UI thread. Workers do
// not read the record: a run takes a copy of what it needs.
#pragma once

#include <QString>
#include <QtGlobal>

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
    bool jpggainmap = false; // a JPEG keeps the source's HDR gain map
    qint32 codec = 0;
    bool recurse = false;
    bool keepfolder = false;
    bool checkupdates = false;
    qint32 overwrite = 0;
    qint32 priority = 0;
    qint32 threads = 0;
};

// The key of the settings under the user's root.
inline constexpr const char* kSettingsKey = "Software\\Tarnwick\\lumaport\\Settings";

void loadSettings(Settings& out);
void saveSettings(Settings cfg);
