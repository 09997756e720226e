#include "core/settings/settings_model.h"

SettingsModel::SettingsModel(QObject* parent) : QObject(parent) {}

void SettingsModel::edit(const std::function<void(Settings&)>& change) {
    const Settings before = values_;
    change(values_);
    for (const SettingEntry& entry : settingsTable())
        if (settingValue(before, entry.key) != settingValue(values_, entry.key))
            emit changed(entry.key);
}

void SettingsModel::load() {
    Settings stored;
    loadSettings(stored);
    edit([&](Settings& s) { s = stored; });
}

void SettingsModel::save() const {
    saveSettings(values_);
}
