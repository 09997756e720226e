// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the registry-export text format ("Windows Registry Editor Version 5.00").
// Pure functions of the file's bytes, so that every damaged file can be tested without a disk.
//
// The file is kept as the lines it was read as, each with its own bytes and line end: a save
// replaces the lines of the values it writes and adds lines for new ones, and every other
// line (comments, values of kinds we do not read, lines we cannot read, other keys) goes back
// byte for byte where it was.
#pragma once

#include "platform/store_value.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct RegistryKeyData {
    QString path; // full path as written, e.g. HKEY_CURRENT_USER\Software\X
    // The values of the kinds we read (text, dword), the last of a name winning.
    QList<QPair<QString, StoreValue>> values;
};

struct RegistryFileData;
RegistryFileData parseRegistryFile(const QByteArray& bytes);

struct RegistryFileData {
    QList<RegistryKeyData> keys;

    RegistryKeyData* find(const QString& path);

    // Gives the value `name` of the key `path` (both case-insensitive) the value `value`: the
    // lines of a value of that name, of whatever kind, are replaced; otherwise a line is added
    // after the key's last line; a missing key is added at the end of the file.
    void setValue(const QString& path, const QString& name, const StoreValue& value);
    // Adds an empty key at the end of the file unless it exists.
    void addKey(const QString& path);
    // The whole file, in the encoding it was read in (UTF-8 for a new file).
    QByteArray toBytes() const;

    // What follows is the file as read, for the functions above.
    bool utf16 = false;      // the registry editor's own export: UTF-16LE after a byte-order mark
    QList<QByteArray> lines; // each with its line end, in the file's encoding
    struct Entry {
        QString key;                   // the path of the key it belongs to
        QString name;                  // value name; empty for the key's header line
        qsizetype first = 0, last = 0; // its lines, continuation lines included
    };
    QList<Entry> entries;

private:
    friend RegistryFileData parseRegistryFile(const QByteArray& bytes);
    void reparse();
    void insertLine(qsizetype at, const QString& text);
    QByteArray encode(const QString& text) const;
    QString lineEnd() const;
};

// Keeps every key and value it can understand; a line it cannot read is passed over (and kept
// for the next save).
RegistryFileData parseRegistryFile(const QByteArray& bytes);
