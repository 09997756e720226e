// SPDX-License-Identifier: GPL-3.0-or-later
// Building small folder trees of fixture copies for the adding and scanning tests.
#pragma once

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

// Copies a fixture to dir/relative, making the folders on the way; returns the new path.
inline QString placeFixture(const QTemporaryDir& dir, const QString& fixture,
                            const QString& relative) {
    const QString target = dir.filePath(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(fixturePath(fixture), target))
        qFatal("cannot copy %s", qPrintable(fixture));
    return target;
}

// Scans may list a folder in any order: compare as sets.
inline QStringList sortedList(QStringList l) {
    l.sort();
    return l;
}
