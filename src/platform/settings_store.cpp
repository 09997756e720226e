// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings_store.h"

#include "platform/settings_store_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

// Holds the values of one open key in memory and saves the changed ones when the key is closed.
// openKey() loads the values, the read and write methods work on that copy alone, and closeKey(),
// also reached from the destructor, setRootKey() and the next openKey(), hands the written names
// to flush(). On Windows the values live in the registry; elsewhere they live in a text file that
// is read again and replaced by a rename at each save.
QString SettingsStore::rootName(RootKey root) {
    return root == RootKey::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                        : QStringLiteral("HKEY_LOCAL_MACHINE");
}

QString SettingsStore::storePath(RootKey root) {
    const char* var = root == RootKey::CurrentUser ? "LUMAPORT_HKCU_FILE" : "LUMAPORT_HKLM_FILE";
    const QString overridden = qEnvironmentVariable(var);
    // A variable that is set but empty counts as not set, as does XDG_CONFIG_HOME below.
    if (!overridden.isEmpty())
        return overridden;
    if (root == RootKey::CurrentUser) {
        QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.config");
        return base + QStringLiteral("/Tarnwick/HKEY_CURRENT_USER.reg");
    }
    return QStringLiteral("/etc/xdg/Tarnwick/HKEY_LOCAL_MACHINE.reg");
}

SettingsStore::SettingsStore(RootKey root) : root_(root) {}

SettingsStore::~SettingsStore() {
    closeKey();
}

void SettingsStore::setRootKey(RootKey root) {
    // Comes before the change of root_, because flush() finds its store through root_ and would
    // otherwise save the pending values under the new root.
    closeKey();
    root_ = root;
}

bool SettingsStore::valueExists(const QString& name) const {
    return open_ && values_.contains(name.toLower());
}

std::optional<QString> SettingsStore::readString(const QString& name) const {
    auto it = values_.find(name.toLower());
    if (!open_ || it == values_.end() || it->kind != Value::String)
        return std::nullopt;
    return it->text;
}

std::optional<qint32> SettingsStore::readInteger(const QString& name) const {
    auto it = values_.find(name.toLower());
    if (!open_ || it == values_.end() || it->kind != Value::Dword)
        return std::nullopt;
    // The number is held unsigned, so 4294967295 reads as -1; writeInteger() makes the same
    // conversion the other way.
    return qint32(it->number);
}

std::optional<bool> SettingsStore::readBool(const QString& name) const {
    const auto n = readInteger(name);
    if (!n)
        return std::nullopt;
    return *n != 0;
}

void SettingsStore::writeString(const QString& name, const QString& value) {
    if (!open_)
        return;
    const QString lower = name.toLower();
    Value v;
    v.kind = Value::String;
    v.text = value;
    values_[lower] = v;
    // The spelling of the latest write goes to the store, while look-ups here use the lower-case
    // name.
    names_[lower] = name;
    if (!written_.contains(lower))
        written_.append(lower);
}

void SettingsStore::writeInteger(const QString& name, qint32 value) {
    if (!open_)
        return;
    const QString lower = name.toLower();
    Value v;
    v.kind = Value::Dword;
    v.number = quint32(value);
    values_[lower] = v;
    names_[lower] = name;
    if (!written_.contains(lower))
        written_.append(lower);
}

// Tells a missing store from an unreadable one. A missing file gives empty bytes, so callers carry
// on and may create it; an unreadable one gives nothing and sets problem_, and callers then stop
// before writing.
std::optional<QByteArray> SettingsStore::readStoreFile(const QString& path) const {
    problem_.clear();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        problem_ = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists())
            return QByteArray();
        problem_ = f.errorString();
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    // readAll() returns whatever it got before a failure, so only error() reveals a partial read.
    // Taken as whole, it would make the next save drop the rest of the values.
    if (f.error() != QFileDevice::NoError) {
        problem_ = f.errorString();
        return std::nullopt;
    }
    return bytes;
}

#ifndef Q_OS_WIN

namespace {

// QLockFile's default is 30 s; a save takes milliseconds.
constexpr int kStaleLockMs = 5000;

// A save writes "." + store + ".save-<process id>-<8 hex digits>.tmp" beside the store: a
// name that only a save makes, so that the clean-up never touches the user's own files.
QString saveTempPrefix(const QString& storeName) {
    return u'.' + storeName + QStringLiteral(".save-");
}
const QString kSaveTempSuffix = QStringLiteral(".tmp");

QString saveTempName(const QString& storeName) {
    // For the store HKEY_CURRENT_USER.reg, process 4321 and random number 0x1a2b this gives
    // ".HKEY_CURRENT_USER.reg.save-4321-00001a2b.tmp". The zero padding keeps the eight digits
    // that the clean-up pattern demands.
    return saveTempPrefix(storeName) + QString::number(::getpid()) + u'-' +
           QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0')) +
           kSaveTempSuffix;
}

// Writes a complete temporary file and renames it over the store, so a reader sees either the old
// content or the new. On failure the old store stays as it was and the temporary file is removed.
bool writeStore(const QString& file, const QByteArray& bytes) {
    const QFileInfo store(file);
    // It lies in the store's own directory because rename() cannot move a file to another file
    // system.
    const QString temp = store.dir().filePath(saveTempName(store.fileName()));
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (store.exists()) // the user's choice of who may read the store stays
        out.setPermissions(store.permissions());
    // The data must reach the disk before the rename; otherwise a power failure could leave the
    // store's name on an incomplete file.
    bool ok = out.write(bytes) == bytes.size() && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    ok = ok && out.error() == QFileDevice::NoError &&
         ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) == 0;
    if (!ok)
        QFile::remove(temp);
    return ok;
}

// Serialises read-modify-write between processes; the rename keeps readers safe anyway.
struct StoreLock {
    explicit StoreLock(const QString& file) : lock(file + QStringLiteral(".lock")) {
        lock.setStaleLockTime(kStaleLockMs);
        locked = lock.tryLock(kStaleLockMs);
        if (locked)
            removeAbandonedSaves(file);
    }
    // A save killed before its rename leaves its temporary file behind. One is abandoned when
    // its process is gone, or when it is older than the lock's stale time (a save still going
    // then has lost its lock to the others anyway).
    static void removeAbandonedSaves(const QString& file) {
        const QFileInfo store(file);
        QDir dir = store.dir();
        const QString prefix = saveTempPrefix(store.fileName());
        // The wildcard below only narrows the listing; this pattern decides. At most nine digits
        // are accepted, so the process id fits an int.
        const QRegularExpression pattern(QStringLiteral("^%1([0-9]{1,9})-[0-9a-f]{8}%2$")
                                             .arg(QRegularExpression::escape(prefix),
                                                  QRegularExpression::escape(kSaveTempSuffix)));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QFileInfoList candidates =
            dir.entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& temp : candidates) {
            const QRegularExpressionMatch match = pattern.match(temp.fileName());
            if (!match.hasMatch())
                continue;
            const pid_t pid = pid_t(match.captured(1).toInt());
            // Signal 0 only asks whether the process exists, and EPERM means that it does but
            // belongs to another user. Zero is excluded because kill() would take it as the
            // caller's own process group.
            const bool running = pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
            // Age also catches a process id that has since passed to another program: a file 6000
            // ms old goes even though its number is in use.
            const bool stale = temp.lastModified().msecsTo(now) > kStaleLockMs;
            if (!running || stale)
                dir.remove(temp.fileName());
        }
    }
    QLockFile lock;
    bool locked = false;
};

} // namespace

bool SettingsStore::openKey(const QString& key, bool canCreate) {
    // Saves the previous key before the store is read, so its changes are part of what gets
    // loaded. If opening then fails, no key is open.
    closeKey();
    const QString file = storePath(root_);
    const QString path = rootName(root_) + u'\\' + key;
    // A store that exists and cannot be read is never written: it holds the user's values.
    std::optional<QByteArray> bytes = readStoreFile(file);
    if (!bytes)
        return false;
    RegistryFileData data = parseRegistryFile(*bytes);
    if (!data.find(path)) {
        if (!canCreate)
            return false;
        // The lock file is made beside the store, so the directory has to exist first.
        if (!QDir().mkpath(QFileInfo(file).absolutePath()))
            return false;
        StoreLock lock(file);
        // Another process may have saved between the first read and the lock. Writing the earlier
        // data would undo that save, and the key itself may exist by now.
        bytes = readStoreFile(file);
        if (!bytes)
            return false;
        data = parseRegistryFile(*bytes);
        if (!data.find(path)) {
            data.addKey(path);
            if (!writeStore(file, data.toBytes()))
                return false;
        }
    }
    const RegistryKeyData* k = data.find(path);
    // This path includes the root name, as setValue() in flush() needs it; the Windows variant
    // keeps the bare key.
    key_ = k->path;
    values_.clear();
    names_.clear();
    written_.clear();
    for (const auto& [name, value] : k->values) {
        values_[name.toLower()] = value;
        names_[name.toLower()] = name;
    }
    open_ = true;
    return true;
}

// Puts only the written names into a fresh read of the store. If this object loaded A=1 and B=1
// and wrote B=2 while another process saved A=5, the store ends with A=5 and B=2.
bool SettingsStore::flush() {
    if (written_.isEmpty())
        return true;
    const QString file = storePath(root_);
    StoreLock lock(file);
    const std::optional<QByteArray> bytes = readStoreFile(file);
    if (!bytes)
        return false;
    RegistryFileData data = parseRegistryFile(*bytes);
    for (const QString& lower : written_)
        data.setValue(key_, names_[lower], values_[lower]);
    return writeStore(file, data.toBytes());
}

#else // Q_OS_WIN

namespace {
HKEY hkeyOf(RootKey r) {
    return r == RootKey::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}
} // namespace

bool SettingsStore::openKey(const QString& key, bool canCreate) {
    closeKey();
    HKEY h = nullptr;
    const auto wkey = reinterpret_cast<const wchar_t*>(key.utf16());
    // Read access is tried first, so an existing key opens without the right to change it.
    LONG rc = RegOpenKeyExW(hkeyOf(root_), wkey, 0, KEY_READ, &h);
    if (rc != ERROR_SUCCESS && canCreate)
        rc = RegCreateKeyExW(hkeyOf(root_), wkey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &h,
                             nullptr);
    if (rc != ERROR_SUCCESS)
        return false;
    values_.clear();
    names_.clear();
    written_.clear();
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLen = 16384, type = 0, size = 0;
        // The first call asks for the name and the data size, the second fetches the data. nameLen
        // goes in as the buffer's capacity and comes out as the name's length, so it is set again
        // between them.
        if (RegEnumValueW(h, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        // The two extra zero bytes end a text that was stored without a terminator, since the
        // conversion below reads up to the first zero character.
        QByteArray buf(int(size) + 2, 0);
        nameLen = 16384;
        RegEnumValueW(h, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                      &size);
        const QString n = QString::fromWCharArray(name, int(nameLen));
        Value v;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            v.kind = Value::String;
            v.text = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(buf.constData()));
        } else if (type == REG_DWORD && size == 4) {
            v.kind = Value::Dword;
            memcpy(&v.number, buf.constData(), 4);
        } else {
            // Values of other kinds are not loaded: valueExists() denies them, and flush() leaves
            // them alone unless their name is written.
            continue;
        }
        values_[n.toLower()] = v;
        names_[n.toLower()] = n;
    }
    RegCloseKey(h);
    key_ = key;
    open_ = true;
    return true;
}

bool SettingsStore::flush() {
    if (written_.isEmpty())
        return true;
    HKEY h = nullptr;
    // Write access is asked for only here. The key is not created again, so if it was deleted in
    // the meantime nothing is saved.
    if (RegOpenKeyExW(hkeyOf(root_), reinterpret_cast<const wchar_t*>(key_.utf16()), 0, KEY_WRITE,
                      &h) != ERROR_SUCCESS)
        return false;
    // A text's size is given in bytes with its terminator: "abc" takes (3 + 1) * 2 = 8.
    for (const QString& lower : written_) {
        const Value& v = values_[lower];
        const auto wname = reinterpret_cast<const wchar_t*>(names_[lower].utf16());
        if (v.kind == Value::Dword)
            RegSetValueExW(h, wname, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.number), 4);
        else
            RegSetValueExW(h, wname, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.utf16()),
                           DWORD((v.text.size() + 1) * 2));
    }
    RegCloseKey(h);
    return true;
}

#endif

void SettingsStore::closeKey() {
    if (!open_)
        return;
    // Has to precede the clearing, since flush() reads key_, written_, names_ and values_.
    flush();
    open_ = false;
    values_.clear();
    names_.clear();
    written_.clear();
    key_.clear();
}
