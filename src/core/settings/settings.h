// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record, its table and its loading from and saving to the settings store. The
// table holds every value of the record once, with its name in the store, the kind it is stored
// as, its default and, where it has one, its valid range; loading, saving and the change signal
// all walk it, so a new setting is a field and a row.
//
// Threads: the program's record (owned by its AppContext's SettingsModel) belongs to the UI
// thread. Workers do not read the record: a run takes a copy of what it needs. The table is
// read-only and may be read from any thread.
#pragma once

#include "core/settings/output_format.h"
#include "core/settings/share_choices.h"
#include "core/settings/thread_priority.h"

#include "existing_output.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <span>
#include <variant>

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
    OutputFormat codec = OutputFormat::jpeg;
    bool recurse = false;
    bool keepfolder = false;
    bool checkupdates = false;
    heifconvert::ExistingOutput overwrite = heifconvert::ExistingOutput::overwrite;
    ThreadPriority priority = ThreadPriority::idle;
    qint32 threads = 0;
    bool jpgprogressive = false; // JPEG scans from coarse to fine
    bool pngsmaller = false;     // PNG: the stronger deflate, slower, for smaller files
    qint32 webpquality = 0;
    bool webplossless = false; // WebP without loss (the quality then unused)
    qint32 avifquality = 0;
    qint32 avifspeed = 0;    // the AV1 encoder's speed, 0 (slowest, smallest) to 9
    bool thumbnails = false; // the conversion list shows pictures of the photos
    // Photos to share: the size (each mode keeps its own number), the metadata, the colours.
    ResizeMode resizemode = ResizeMode::full;
    qint32 resizepixels = 0;
    qint32 resizepercent = 0;
    qint32 resizemegapixels = 0;
    MetadataMode metadatamode = MetadataMode::keep;
    bool srgb = false; // the colours converted to sRGB
};

// The key of the settings under the user's root.
inline constexpr const char* kSettingsKey = "Software\\Tarnwick\\lumaport\\Settings";

// Every value at its default, then what the store holds of each. A stored value outside its
// range is not used: the default stands for it, and it is overwritten at the next save. Returns
// a line for each thing the user should know (a store that cannot be used, a value replaced).
QStringList loadSettings(Settings& out);
// Writes every value, in the table's order.
void saveSettings(const Settings& cfg);

// One per row of the table, in the order the values are written to the store.
enum class SettingKey {
    path,
    output,
    recent,
    samefolder,
    keepfolder,
    width,
    height,
    openfolder,
    col0,
    col1,
    col2,
    col3,
    col4,
    jpgquality,
    jpggainmap,
    codec,
    recurse,
    overwrite,
    checkupdates,
    priority,
    threads,
    jpgprogressive,
    pngsmaller,
    webpquality,
    webplossless,
    avifquality,
    avifspeed,
    thumbnails,
    resizemode,
    resizepixels,
    resizepercent,
    resizemegapixels,
    metadatamode,
    srgb,
};

// How a value is stored: a string, or a DWORD (a bool as 0 or 1).
enum class SettingKind { string, boolean, integer };

struct SettingRange {
    qint32 min;
    qint32 max;

    bool contains(qint32 value) const { return value >= min && value <= max; }
};

struct SettingEntry {
    // The field of the record; an enum field is stored as its number.
    using Field =
        std::variant<QString Settings::*, bool Settings::*, qint32 Settings::*,
                     OutputFormat Settings::*, heifconvert::ExistingOutput Settings::*,
                     ThreadPriority Settings::*, ResizeMode Settings::*, MetadataMode Settings::*>;

    SettingKey key;
    const char* name; // in the store, exactly as written there
    SettingKind kind;
    Field field;
    // Some defaults depend on the machine (folders, processor count), so each is asked for
    // when the record is loaded.
    QVariant (*defaultValue)();
    // The values the program works with; a stored value outside is replaced by the default
    // when the record is loaded.
    std::optional<SettingRange> range;
};

// Every row, in SettingKey's order.
std::span<const SettingEntry> settingsTable();
const SettingEntry& settingEntry(SettingKey key);

// A field of the record as the store keeps it: a QString, a bool or a qint32.
QVariant settingValue(const Settings& settings, SettingKey key);
void setSettingValue(Settings& settings, SettingKey key, const QVariant& value);
