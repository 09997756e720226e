// SPDX-License-Identifier: GPL-3.0-or-later
// The program's settings record with a signal for each value that changes. A window that shows
// a setting follows changed() instead of being told by the window that changed it; whoever
// changes a value does it through edit().
//
// Threads: UI thread only (workers get a copy of what a run needs).
#pragma once

#include "core/settings/settings.h"

#include <QObject>
#include <functional>

class SettingsModel : public QObject {
    Q_OBJECT
public:
    explicit SettingsModel(QObject* parent = nullptr);

    const Settings& values() const { return values_; }

    // Applies change to the record, then signals each value it changed, in the table's order.
    void edit(const std::function<void(Settings&)>& change);

    // The record from the settings store (defaults where it has nothing), signalled as edits.
    // Returns the lines the user should read (loadSettings).
    QStringList load();
    void save() const;

    // The record itself, for the conversion run, which still writes the output folder and the
    // keep-structure choice into it while it prepares: those writes send no signal.
    Settings& unsignalledValues() { return values_; }

signals:
    void changed(SettingKey key);

private:
    Settings values_;
};
