// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/taskbar_progress.h"

#if defined(Q_OS_WIN)
#include <shobjidl.h>
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#endif

namespace {
#if !defined(Q_OS_WIN)
// Passes progress state and position to the taskbar, through ITaskbarList3 on Windows and as
// Update signals on D-Bus elsewhere. The constructor finds out once whether that is possible and
// sets available_. passState checks the flag itself, while passValue relies on setPosition for it.
// The state is stored even when nothing can be sent.
QDBusConnection* g_testBus = nullptr;

QDBusConnection launcherBus() {
    return g_testBus ? *g_testBus : QDBusConnection::sessionBus();
}
#endif
} // namespace

QString TaskbarProgress::launcherUri() {
    return QStringLiteral("application://" LUMAPORT_DESKTOP_ID ".desktop");
}

void TaskbarProgress::setBusForTesting(QDBusConnection* bus) {
#if !defined(Q_OS_WIN)
    // Only the pointer is kept, so the bus must outlive its use here; the destructor of a
    // TaskbarProgress sends over it too.
    g_testBus = bus;
#else
    Q_UNUSED(bus);
#endif
}

TaskbarProgress::TaskbarProgress(NativeWindow window) : window_(std::move(window)) {
    if (!window_)
        return;
#if defined(Q_OS_WIN)
    void* p = nullptr;
    // Fails when COM is not initialised on this thread, and the object then stays unavailable.
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                &p)) ||
        !p)
        return;
    taskbar_ = static_cast<ITaskbarList3*>(p);
    if (FAILED(taskbar_->HrInit())) {
        taskbar_->Release();
        taskbar_ = nullptr;
        return;
    }
    available_ = true;
#else
    available_ = launcherBus().isConnected();
    if (!available_)
        return;
#endif
    passState();
    min_ = 0;
    max_ = 100;
    position_ = 10;
    setState(Normal);
    // Ends in setState(NoProgress), so a new object starts without visible progress.
    setMarquee(false);
}

TaskbarProgress::~TaskbarProgress() {
    if (!available_)
        return;
    // Takes the progress off the button. On Windows passState calls window_, so that function must
    // still work at this point.
    state_ = NoProgress;
    passState();
#if defined(Q_OS_WIN)
    taskbar_->Release();
    taskbar_ = nullptr;
#endif
}

void TaskbarProgress::setPosition(qint32 value) {
    if (!available_ || !window_)
        return;
    position_ = value;
    passValue();
}

void TaskbarProgress::setMarquee(bool on) {
    marquee_ = on;
    if (!on)
        setState(NoProgress);
    else if (state_ != Normal)
        setState(Normal);
}

void TaskbarProgress::setState(State state) {
    state_ = state;
    passState();
}

void TaskbarProgress::passState() {
    if (!available_)
        return;
#if defined(Q_OS_WIN)
    // Indexed by State, so the order must match the enum's values 0 to 4.
    static const TBPFLAG flags[5] = {TBPF_NOPROGRESS, TBPF_INDETERMINATE, TBPF_NORMAL, TBPF_ERROR,
                                     TBPF_PAUSED};
    taskbar_->SetProgressState(reinterpret_cast<HWND>(window_()), flags[state_]);
#else
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/lumaport"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // The signal carries visibility only: Error and Paused look the same as Normal here.
    properties.insert(QStringLiteral("progress-visible"), state_ != NoProgress);
    signal << launcherUri() << properties;
    launcherBus().send(signal);
#endif
}

void TaskbarProgress::passValue() {
#if defined(Q_OS_WIN)
    taskbar_->SetProgressValue(reinterpret_cast<HWND>(window_()), ULONGLONG(position_),
                               ULONGLONG(max_));
#else
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/lumaport"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // With 0 to 100, position 25 gives 0.25 and 150 is held at 1.0; an empty span gives 0.0
    // without dividing.
    const double span = double(max_ - min_);
    properties.insert(QStringLiteral("progress"),
                      span > 0 ? qBound(0.0, double(position_ - min_) / span, 1.0) : 0.0);
    properties.insert(QStringLiteral("progress-visible"), true);
    signal << launcherUri() << properties;
    launcherBus().send(signal);
#endif
}
