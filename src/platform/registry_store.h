// The settings store: the registry on Windows, registry-export text files elsewhere.
//
// Threads: one TRegistry object belongs to one thread. Several objects (also in several
// processes) may use the same store file: every save re-reads the file under a lock file,
// changes only the values this object wrote and replaces the file atomically.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

enum class RootKey { CurrentUser, LocalMachine };

class TRegistry {
public:
    explicit TRegistry(RootKey root = RootKey::CurrentUser);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    RootKey rootKey() const { return root_; }
    void setRootKey(RootKey root);

    // Opens a key path such as "Software\Tarnwick\lumaport\Settings" (case-insensitive).
    // With canCreate the key is created, and stored at once, when it does not exist.
    bool OpenKey(const QString& key, bool canCreate);
    // Writes what changed since OpenKey and forgets the key.
    void CloseKey();
    bool isOpen() const { return open_; }

    bool ValueExists(const QString& name) const;
    // A value of the other kind, or a missing one, reads as nothing.
    std::optional<QString> readString(const QString& name) const;
    std::optional<qint32> readInteger(const QString& name) const;
    std::optional<bool> readBool(const QString& name) const;

    QString ReadString(const QString& name) const { return readString(name).value_or(QString()); }
    qint32 ReadInteger(const QString& name) const { return readInteger(name).value_or(0); }
    bool ReadBool(const QString& name) const { return readBool(name).value_or(false); }

    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, qint32 value);
    void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

    // Where the store of a root lives on this platform (a file path on Linux). Tests redirect
    // it with the environment variables LUMAPORT_HKCU_FILE and LUMAPORT_HKLM_FILE.
    static QString storePath(RootKey root);
    static QString rootName(RootKey root);

    struct Value {
        enum Kind { String, Dword } kind = String;
        QString text;
        quint32 number = 0;
    };

private:
    bool flush();

    RootKey root_;
    bool open_ = false;
    QString key_;
    QMap<QString, Value> values_;  // by lower-case name
    QMap<QString, QString> names_; // lower-case name -> name as written
    QStringList written_;          // lower-case names written since OpenKey
};
