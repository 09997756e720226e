// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/settings_model.h"

SettingsModel::SettingsModel(QObject* parent) : QObject(parent) {}

void SettingsModel::edit(const std::function<void(Settings&)>& change) {
    // The copy lets the loop compare values, so a field set to what it already held emits nothing.
    // Signals start once change has returned.
    const Settings before = values_;
    change(values_);
    for (const SettingEntry& entry : settingsTable())
        if (settingValue(before, entry.key) != settingValue(values_, entry.key))
            emit changed(entry.key);
}

QStringList SettingsModel::load() {
    Settings stored;
    const QStringList warnings = loadSettings(stored);
    // Going through edit signals only the values that differ from the current record.
    edit([&](Settings& s) { s = stored; });
    return warnings;
}

void SettingsModel::save() const {
    saveSettings(values_);
}
