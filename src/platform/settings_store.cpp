#include "platform/settings_store.h"

#include "platform/settings_store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QString SettingsStore::rootName(RootKey root) {
    return root == RootKey::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                        : QStringLiteral("HKEY_LOCAL_MACHINE");
}

QString SettingsStore::storePath(RootKey root) {
    const char* var = root == RootKey::CurrentUser ? "LUMAPORT_HKCU_FILE" : "LUMAPORT_HKLM_FILE";
    const QString overridden = qEnvironmentVariable(var);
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

#ifndef Q_OS_WIN

namespace {

RegistryFileData readStore(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    QString text;
    if (bytes.startsWith("\xff\xfe")) // the registry editor's own UTF-16 export
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    else
        text = QString::fromUtf8(bytes);
    return parseRegistryText(text);
}

bool writeStore(const QString& file, const RegistryFileData& data) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(formatRegistryText(data).toUtf8());
    return out.commit(); // flushes, syncs and renames over the old file
}

// Serialises read-modify-write between processes; the rename keeps readers safe anyway.
struct StoreLock {
    explicit StoreLock(const QString& file) : lock(file + QStringLiteral(".lock")) {
        lock.setStaleLockTime(5000);
        locked = lock.tryLock(5000);
        if (locked)
            removeAbandonedSaves(file);
    }
    // A save killed before its rename leaves its temporary file ("<store>.XXXXXX") behind.
    // While we hold the lock no other save is under way, so any such file is abandoned.
    static void removeAbandonedSaves(const QString& file) {
        const QFileInfo store(file);
        QDir dir = store.dir();
        const QStringList names = dir.entryList({store.fileName() + QStringLiteral(".??????")},
                                                QDir::Files | QDir::Hidden);
        for (const QString& name : names)
            if (!name.endsWith(QStringLiteral(".lock")))
                dir.remove(name);
    }
    QLockFile lock;
    bool locked = false;
};

} // namespace

bool SettingsStore::openKey(const QString& key, bool canCreate) {
    closeKey();
    const QString file = storePath(root_);
    const QString path = rootName(root_) + u'\\' + key;
    RegistryFileData data = readStore(file);
    RegistryKeyData* k = data.find(path);
    if (!k) {
        if (!canCreate)
            return false;
        if (!QDir().mkpath(QFileInfo(file).absolutePath()))
            return false;
        StoreLock lock(file);
        data = readStore(file);
        if (!data.find(path)) {
            data.keys.append({path, {}});
            if (!writeStore(file, data))
                return false;
        }
        k = data.find(path);
    }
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

bool SettingsStore::flush() {
    if (written_.isEmpty())
        return true;
    const QString file = storePath(root_);
    StoreLock lock(file);
    RegistryFileData data = readStore(file);
    RegistryKeyData* k = data.find(key_);
    if (!k) {
        data.keys.append({key_, {}});
        k = &data.keys.last();
    }
    for (const QString& lower : written_) {
        bool replaced = false;
        for (auto& v : k->values) {
            if (v.first.toLower() == lower) {
                v.second = values_[lower];
                replaced = true;
                break;
            }
        }
        if (!replaced)
            k->values.append({names_[lower], values_[lower]});
    }
    return writeStore(file, data);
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
        if (RegEnumValueW(h, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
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
    if (RegOpenKeyExW(hkeyOf(root_), reinterpret_cast<const wchar_t*>(key_.utf16()), 0, KEY_WRITE,
                      &h) != ERROR_SUCCESS)
        return false;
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
    flush();
    open_ = false;
    values_.clear();
    names_.clear();
    written_.clear();
    key_.clear();
}
