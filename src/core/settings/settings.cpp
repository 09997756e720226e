// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/settings.h"
#include "core/settings/machine.h"

#include "platform/settings_store.h"

#include <resize_limits.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <type_traits>

namespace {

using heifconvert::ExistingOutput;

// A default that is the same on every machine; an enum's is its stored number.
template <auto V> QVariant fixed() {
    // The variant has to hold a qint32 and not the enum type, because the range check, the warning
    // text and writeStored read it back as qint32.
    if constexpr (std::is_enum_v<decltype(V)>)
        return QVariant(qint32(V));
    else
        return QVariant(V);
}

// The table stores functions rather than values for its defaults: kTable is constexpr, while this
// folder is known only at run time. loadSettings calls them on each load.
QVariant programFolder() {
    return executableFolder();
}
QVariant picturesDefault() {
    return picturesFolder();
}
// Asked at load time, so the default follows the machine, or the count a test has set.
QVariant processors() {
    return processorCount();
}

constexpr SettingKind kString = SettingKind::string;
constexpr SettingKind kBool = SettingKind::boolean;
constexpr SettingKind kInteger = SettingKind::integer;

// Takes the limits from the converter's header, so that a change there reaches the check in
// loadSettings without an edit to the table.
constexpr SettingRange rangeOf(heifconvert::ResizeLimits limits) {
    return SettingRange{limits.min, limits.max};
}

// clang-format off
constexpr std::array<SettingEntry, 34> kTable = {{
    {SettingKey::path,         "path",         kString,  &Settings::path,         programFolder,   {}},
    {SettingKey::output,       "output",       kString,  &Settings::output,       picturesDefault, {}},
    {SettingKey::recent,       "recent",       kString,  &Settings::recent,       programFolder,   {}},
    {SettingKey::samefolder,   "samefolder",   kBool,    &Settings::samefolder,   fixed<false>,    {}},
    {SettingKey::keepfolder,   "keepfolder",   kBool,    &Settings::keepfolder,   fixed<false>,    {}},
    // -1: the window keeps its design size.
    {SettingKey::width,        "width",        kInteger, &Settings::width,        fixed<-1>,       {}},
    {SettingKey::height,       "height",       kInteger, &Settings::height,       fixed<-1>,       {}},
    {SettingKey::openfolder,   "openfolder",   kBool,    &Settings::openfolder,   fixed<false>,    {}},
    {SettingKey::col0,         "col0",         kInteger, &Settings::col0,         fixed<300>,      {}},
    {SettingKey::col1,         "col1",         kInteger, &Settings::col1,         fixed<150>,      {}},
    {SettingKey::col2,         "col2",         kInteger, &Settings::col2,         fixed<100>,      {}},
    {SettingKey::col3,         "col3",         kInteger, &Settings::col3,         fixed<100>,      {}},
    {SettingKey::col4,         "col4",         kInteger, &Settings::col4,         fixed<100>,      {}},
    {SettingKey::jpgquality,   "jpgquality",   kInteger, &Settings::jpgquality,   fixed<100>,      SettingRange{10, 100}},
    {SettingKey::jpggainmap,   "jpggainmap",   kBool,    &Settings::jpggainmap,   fixed<true>,     {}},
    {SettingKey::codec,        "codec",        kInteger, &Settings::codec,        fixed<OutputFormat::jpeg>,
     SettingRange{qint32(OutputFormat::jpeg), qint32(OutputFormat::avif)}},
    {SettingKey::recurse,      "recurse",      kBool,    &Settings::recurse,      fixed<true>,     {}},
    {SettingKey::overwrite,    "overwrite",    kInteger, &Settings::overwrite,    fixed<ExistingOutput::ask>,
     SettingRange{qint32(ExistingOutput::overwrite), qint32(ExistingOutput::rename)}},
    {SettingKey::checkupdates, "checkupdates", kBool,    &Settings::checkupdates, fixed<true>,     {}},
    {SettingKey::priority,     "priority",     kInteger, &Settings::priority,     fixed<ThreadPriority::normal>,
     SettingRange{qint32(ThreadPriority::idle), qint32(ThreadPriority::timeCritical)}},
    // At most the processors the machine has: the settings window lowers it to that.
    {SettingKey::threads,      "threads",      kInteger, &Settings::threads,      processors,      SettingRange{1, 32}},
    {SettingKey::jpgprogressive, "jpgprogressive", kBool, &Settings::jpgprogressive, fixed<false>, {}},
    {SettingKey::pngsmaller,   "pngsmaller",   kBool,    &Settings::pngsmaller,   fixed<false>,    {}},
    {SettingKey::webpquality,  "webpquality",  kInteger, &Settings::webpquality,  fixed<90>,       SettingRange{10, 100}},
    {SettingKey::webplossless, "webplossless", kBool,    &Settings::webplossless, fixed<false>,    {}},
    {SettingKey::avifquality,  "avifquality",  kInteger, &Settings::avifquality,  fixed<70>,       SettingRange{10, 100}},
    // The AV1 encoder's own scale; 8 by measurement (bench/).
    {SettingKey::avifspeed,    "avifspeed",    kInteger, &Settings::avifspeed,    fixed<8>,        SettingRange{0, 9}},
    {SettingKey::thumbnails,   "thumbnails",   kBool,    &Settings::thumbnails,   fixed<false>,    {}},
    // Photos to share; the defaults convert as before these existed. Each size mode keeps its
    // own number, so that switching modes loses none, within the limits lumaport-convert's
    // --resize takes too.
    {SettingKey::resizemode,   "resizemode",   kInteger, &Settings::resizemode,   fixed<ResizeMode::full>,
     SettingRange{qint32(ResizeMode::full), qint32(ResizeMode::megapixels)}},
    {SettingKey::resizepixels, "resizepixels", kInteger, &Settings::resizepixels, fixed<2048>,
     rangeOf(heifconvert::kLongestSideLimits)},
    {SettingKey::resizepercent, "resizepercent", kInteger, &Settings::resizepercent, fixed<50>,
     rangeOf(heifconvert::kPercentLimits)},
    {SettingKey::resizemegapixels, "resizemegapixels", kInteger, &Settings::resizemegapixels, fixed<12>,
     rangeOf(heifconvert::kMegapixelLimits)},
    {SettingKey::metadatamode, "metadatamode", kInteger, &Settings::metadatamode, fixed<MetadataMode::keep>,
     SettingRange{qint32(MetadataMode::keep), qint32(MetadataMode::none)}},
    {SettingKey::srgb,         "srgb",         kBool,    &Settings::srgb,         fixed<false>,    {}},
}};
// clang-format on

// The kind written to the store is the kind of the field; an enum is stored as an integer.
constexpr bool kindFitsField(const SettingEntry& entry) {
    // The variant holds a pointer to member, and visit runs the lambda with the pointer type of
    // this row. declval supplies a Settings for the type only; no object is made, which lets the
    // check run at compile time.
    return std::visit(
        [&](auto member) {
            using T = std::decay_t<decltype(std::declval<Settings>().*member)>;
            // Whatever is neither QString nor bool counts as an integer. A field of a further
            // type, such as a double, would pass here as an integer and lose its fraction in the
            // store, so it needs a branch of its own.
            if constexpr (std::is_same_v<T, QString>)
                return entry.kind == SettingKind::string;
            else if constexpr (std::is_same_v<T, bool>)
                return entry.kind == SettingKind::boolean;
            else
                return entry.kind == SettingKind::integer;
        },
        entry.field);
}

// settingEntry uses the key as an index and does not search, so row i must hold key i: path is row
// 0, output row 1, recent row 2. A swapped pair would read and write the wrong field under the
// wrong name.
constexpr bool rowsInKeyOrder() {
    for (size_t i = 0; i < kTable.size(); ++i)
        if (kTable[i].key != SettingKey(i))
            return false;
    return true;
}

// A row whose kind disagrees with its field stops the build here, before a value could be stored
// as the wrong type.
static_assert(std::ranges::all_of(kTable, kindFitsField));
// srgb is taken as the last key: it is number 33, and the table has 34 rows. A key added after it
// needs a new row, a larger array size and its own name in this line.
static_assert(rowsInKeyOrder() && kTable.size() == size_t(SettingKey::srgb) + 1);

} // namespace

// The span points at the static table, so it stays valid for the whole run.
std::span<const SettingEntry> settingsTable() {
    return kTable;
}

// There is no bounds check; the key must be one of the enumerators that the assertions above tie
// to the rows.
const SettingEntry& settingEntry(SettingKey key) {
    return kTable[size_t(key)];
}

// Gives a field in the same form as the table's defaults and the stored values, with an enum as
// its number: OutputFormat::webp comes out as 2. The lambda names its return type because its
// branches return different ones.
QVariant settingValue(const Settings& settings, SettingKey key) {
    return std::visit(
        [&](auto member) -> QVariant {
            const auto& value = settings.*member;
            if constexpr (std::is_enum_v<std::decay_t<decltype(value)>>)
                return qint32(value);
            else
                return value;
        },
        settingEntry(key).field);
}

// The reverse of settingValue: 3 for the codec becomes OutputFormat::avif. The number is cast
// without a range check, so a caller with a value from outside checks it first, as loadSettings
// does.
void setSettingValue(Settings& settings, SettingKey key, const QVariant& value) {
    std::visit(
        [&](auto member) {
            // Must be a reference, or the assignment would change a copy.
            auto& field = settings.*member;
            using T = std::decay_t<decltype(field)>;
            if constexpr (std::is_enum_v<T>)
                field = T(value.value<qint32>());
            else
                field = value.value<T>();
        },
        settingEntry(key).field);
}

namespace {

// An absent value comes back as nothing rather than as an empty string, false or 0, which are
// legitimate stored values. That lets loadSettings keep the default only where nothing was read.
std::optional<QVariant> readStored(const SettingsStore& store, const SettingEntry& entry) {
    const QString name = QString::fromLatin1(entry.name);
    switch (entry.kind) {
    case SettingKind::string:
        if (auto v = store.readString(name))
            return QVariant(*v);
        break;
    case SettingKind::boolean:
        if (auto v = store.readBool(name))
            return QVariant(*v);
        break;
    case SettingKind::integer:
        if (auto v = store.readInteger(name))
            return QVariant(*v);
        break;
    }
    return std::nullopt;
}

// The kind picks the store's write call, matching the read call in readStored; the two switches
// must stay in step, or a saved value would not be found again.
void writeStored(SettingsStore& store, const SettingEntry& entry, const QVariant& value) {
    const QString name = QString::fromLatin1(entry.name);
    switch (entry.kind) {
    case SettingKind::string:
        store.writeString(name, value.toString());
        break;
    case SettingKind::boolean:
        store.writeBool(name, value.toBool());
        break;
    case SettingKind::integer:
        // Enums arrive here already as numbers, converted by settingValue.
        store.writeInteger(name, value.value<qint32>());
        break;
    }
}

} // namespace

QStringList loadSettings(Settings& out) {
    // Whatever the caller had in it is discarded.
    out = Settings{};
    // Defaults go in first, so that the early return below and each skipped entry still leave a
    // complete set of settings.
    for (const SettingEntry& entry : settingsTable())
        setSettingValue(out, entry.key, entry.defaultValue());

    QStringList warnings;
    SettingsStore reg(RootKey::CurrentUser);
    if (!reg.openKey(QString::fromLatin1(kSettingsKey), true)) {
        // A key that does not open without the store reporting a problem is passed over silently;
        // the defaults are in place either way.
        if (!reg.problem().isEmpty())
            warnings << QCoreApplication::translate(
                            "Settings", "The settings store %1 cannot be used (%2): the defaults "
                                        "are used, and it is not written.")
                            .arg(SettingsStore::storePath(RootKey::CurrentUser), reg.problem());
        return warnings;
    }
    for (const SettingEntry& entry : settingsTable()) {
        std::optional<QVariant> stored = readStored(reg, entry);
        if (!stored)
            continue;
        // Another choice than the one stored would be as wrong as the default, and less clear.
        // The worker count, the overwrite rule and the priority keep theirs: too few workers
        // means one, and an unknown rule or priority shows no choice in the settings window
        // until the user picks one.
        const bool keepsItsOwn = entry.key == SettingKey::threads ||
                                 entry.key == SettingKey::overwrite ||
                                 entry.key == SettingKey::priority;
        // The range is tested for presence before it is read: rows without one, such as width with
        // its -1, take any stored number. The rows with a range are all integers, so reading
        // qint32 is meaningful. A stored jpgquality of 5 lies outside 10 to 100, so the user is
        // warned and 100 stays; a stored threads of 0 is taken over as it is.
        if (entry.range && !keepsItsOwn && !entry.range->contains(stored->value<qint32>())) {
            // Needed for the warning text only, as the field already holds this default from the
            // first loop.
            const QVariant fallback = entry.defaultValue();
            warnings << QCoreApplication::translate("Settings",
                                                    "The stored value %1 of \"%2\" is out of "
                                                    "range (%3 to %4): the default %5 is used.")
                            .arg(stored->value<qint32>())
                            .arg(QString::fromLatin1(entry.name))
                            .arg(entry.range->min)
                            .arg(entry.range->max)
                            .arg(fallback.value<qint32>());
            continue;
        }
        // Reached by values in range, by rows without a range and by the three exempt keys; for
        // those an enum field may end up with a number that has no enumerator.
        setSettingValue(out, entry.key, *stored);
    }
    reg.closeKey();
    return warnings;
}

// Every row is written, also those the user never touched, so defaults become stored values. After
// the first save the thread count no longer follows the machine, and an out-of-range value
// replaced at load is overwritten with what is in use now.
void saveSettings(const Settings& cfg) {
    SettingsStore reg(RootKey::CurrentUser);
    // When the key cannot be opened nothing is written, and the caller is not told.
    if (!reg.openKey(QString::fromLatin1(kSettingsKey), false))
        return;
    for (const SettingEntry& entry : settingsTable())
        writeStored(reg, entry, settingValue(cfg, entry.key));
    reg.closeKey();
}
