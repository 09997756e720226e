// Reading and writing the registry-export text format ("Windows Registry Editor Version 5.00").
// Pure functions of a text, so that every damaged file can be tested without a disk.
#pragma once

#include "platform/settings_store.h"

#include <QList>
#include <QPair>
#include <QString>

struct RegistryKeyData {
    QString path; // full path as written, e.g. HKEY_CURRENT_USER\Software\X
    QList<QPair<QString, SettingsStore::Value>> values;
};

struct RegistryFileData {
    QList<RegistryKeyData> keys;

    RegistryKeyData* find(const QString& path);
};

// Keeps every key and value it can understand; a line it cannot read is passed over.
RegistryFileData parseRegistryText(const QString& text);
QString formatRegistryText(const RegistryFileData& data);
