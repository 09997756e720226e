// SPDX-License-Identifier: GPL-3.0-or-later
// Marks that an instance of the program is running. It never stops a second instance.
#pragma once

#include <QString>

class InstanceMarker {
public:
    explicit InstanceMarker(const QString& name);
    ~InstanceMarker();
    InstanceMarker(const InstanceMarker&) = delete;
    InstanceMarker& operator=(const InstanceMarker&) = delete;

    // Whether another instance held the marker when this one was made.
    bool existedBefore() const { return existed_; }
    QString markerPath() const { return path_; }

private:
    QString path_;
    bool existed_ = false;
#ifdef Q_OS_WIN
    void* handle_ = nullptr;
#endif
};
