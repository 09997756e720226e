// SPDX-License-Identifier: GPL-3.0-or-later
// Reaching a window's controls the way the tests do: by type and object name.
#pragma once

#include <QObject>
#include <memory>

// The child of parent with that type and object name; null (with a warning naming it) when
// there is none, so a test that expects it fails on its own check.
template <typename T> T* child(const QObject* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qWarning("no child %s", name);
    return w;
}

template <typename T, typename Owner>
T* child(const std::unique_ptr<Owner>& parent, const char* name) {
    return child<T>(parent.get(), name);
}
