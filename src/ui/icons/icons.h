// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon collection: SVG drawings of our own, rendered sharp at the size asked.
//
// Threads: UI thread only (pixmaps).
#pragma once

#include <QIcon>
#include <QString>

// Indexes used by the windows.
enum IconIndex : int {
    IconAddPhoto = 0,
    IconRemove = 1,
    IconClear = 2,
    IconSettings = 3,
    IconProperties = 4,
    IconConvert = 5,
    IconHelp = 7,
    IconUpdate = 8,
    IconAddFolder = 9,
    IconAbout = 11,
    IconTag = 13,
    IconChevron = 14,
    IconPerformance = 15
};

// The icon at an index drawn for size x size pixels (and for high-density screens); a null
// icon for an index the collection does not have.
QIcon iconByIndex(int index, int size);
// Resource path of the SVG of an index; empty when there is none.
QString iconResourcePath(int index);
// Resource path of the program's logo (SVG).
QString logoResourcePath();
// The logo as the windows' icon, drawn sharp at the sizes window managers and docks ask for.
QIcon programIcon();
