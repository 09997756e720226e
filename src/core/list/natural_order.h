// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which a folder's files are added: by name as a file manager lists them (Windows'
// Explorer, Dolphin, Nautilus), letters without regard to case and runs of digits by their
// value, so that IMG_9 comes before IMG_10.
//
// Threads: any thread; plain functions.
#pragma once

#include <QStringView>

// Below 0 when `a` comes before `b`, 0 when they are the same text, above 0 after. Names that
// differ only in case or in leading zeros still get a fixed order (the shorter run of zeros,
// then the text's own order), so a sort gives the same list every time.
int naturalCompare(QStringView a, QStringView b);

inline bool naturalLess(QStringView a, QStringView b) {
    return naturalCompare(a, b) < 0;
}
