// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store: the registry on Windows, registry-export text files elsewhere.
//
// Threads: one SettingsStore object belongs to one thread. Several objects (also in several
// processes) may use the same store file: every save re-reads the file under a lock file,
// changes only the values this object wrote and replaces the file atomically.
#pragma once

#include "platform/store_value.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

enum class RootKey { CurrentUser, LocalMachine };

class SettingsStore {
public:
    explicit SettingsStore(RootKey root = RootKey::CurrentUser);
    virtual ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    RootKey rootKey() const { return root_; }
    void setRootKey(RootKey root);

    // Opens a key path such as "Software\Tarnwick\lumaport\Settings" (case-insensitive).
    // With canCreate the key is created, and stored at once, when it does not exist.
    bool openKey(const QString& key, bool canCreate);
    // Writes what changed since OpenKey and forgets the key.
    void closeKey();
    bool isOpen() const { return open_; }
    // Why the last openKey failed although a store is there (it is not a regular file, or it
    // cannot be read); empty when it succeeded or the key was only missing.
    const QString& problem() const { return problem_; }

    bool valueExists(const QString& name) const;
    // A value of the other kind, or a missing one, reads as nothing.
    std::optional<QString> readString(const QString& name) const;
    std::optional<qint32> readInteger(const QString& name) const;
    std::optional<bool> readBool(const QString& name) const;

    QString stringValue(const QString& name) const { return readString(name).value_or(QString()); }
    qint32 integerValue(const QString& name) const { return readInteger(name).value_or(0); }
    bool boolValue(const QString& name) const { return readBool(name).value_or(false); }

    void writeString(const QString& name, const QString& value);
    void writeInteger(const QString& name, qint32 value);
    void writeBool(const QString& name, bool value) { writeInteger(name, value ? 1 : 0); }

    // Where the store of a root lives on this platform (a file path on Linux). Tests redirect
    // it with the environment variables LUMAPORT_HKCU_FILE and LUMAPORT_HKLM_FILE.
    static QString storePath(RootKey root);
    static QString rootName(RootKey root);

    using Value = StoreValue;

protected:
    // The store file's bytes; empty when there is none, nothing when it exists and cannot be
    // read (also when it is a folder, a pipe or a device, which is never opened: a pipe would
    // wait for a writer), with the reason in problem. A seam for tests (a file unreadable even to
    // root); the destructor's save reads through this class's own, so an override closes the key in
    // its own destructor.
    virtual std::optional<QByteArray> readStoreFile(const QString& path) const;

private:
    bool flush();

    RootKey root_;
    bool open_ = false;
    QString key_;
    QMap<QString, Value> values_;  // by lower-case name
    QMap<QString, QString> names_; // lower-case name -> name as written
    QStringList written_;          // lower-case names written since OpenKey
    mutable QString problem_;      // set by readStoreFile
};
