// SPDX-License-Identifier: GPL-3.0-or-later
// Progress on the program's taskbar button. Windows: ITaskbarList3. Linux: the launcher entry
// signal (com.canonical.Unity.LauncherEntry) on the session bus, which docks and panels that
// show launcher progress listen to. Without either the object does nothing.
//
// Threads: UI thread only.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QDBusConnection;
struct ITaskbarList3;

class TaskbarProgress {
public:
    enum State { NoProgress = 0, Indeterminate = 1, Normal = 2, Error = 3, Paused = 4 };

    // The native handle of the window whose button shows the progress (its winId), asked for
    // when needed; an empty function means no window.
    using NativeWindow = std::function<quintptr()>;
    explicit TaskbarProgress(NativeWindow window);
    virtual ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    void setPosition(qint32 value);
    void setMarquee(bool on);
    void setState(State state);

    qint32 position() const { return position_; }
    State state() const { return state_; }
    bool marquee() const { return marquee_; }
    // Whether the system offers taskbar progress to this object.
    bool available() const { return available_; }

    // The launcher entry this program announces itself as (Linux).
    static QString launcherUri();
    // Tests send the launcher signals over a bus of their own; null restores the session bus.
    static void setBusForTesting(QDBusConnection* bus);

private:
    void passState();
    void passValue();

    NativeWindow window_;
    bool available_ = false;
    qint32 min_ = 0;
    qint32 max_ = 100;
    qint32 position_ = 10;
    State state_ = NoProgress;
    bool marquee_ = false;
#if defined(Q_OS_WIN)
    ITaskbarList3* taskbar_ = nullptr;
#endif
};
