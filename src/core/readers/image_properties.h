// SPDX-License-Identifier: GPL-3.0-or-later
// What the file properties window lists for a file: a group of common rows, then one group per
// top-level image, as a reader describes them. Kept apart from the window so that the rows can
// be checked without one.
//
// Threads: any thread; each call opens its own reader.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class ReaderRegistry;

// Icons of the rows, by index in the program's icon collection.
enum : qint32 { PropertyGroupIcon = 13, PropertyRowIcon = 14 };

// One row of the properties tree.
struct ImageProperty {
    QString name;
    QString value; // empty for group rows
    qint32 imageIndex = PropertyRowIcon;
};

// A top-level row and the rows below it.
struct PropertyGroup {
    ImageProperty group;
    QList<ImageProperty> rows;
};

// "Common Properties" (format and size, then date taken, camera, lens and exposure when the
// file's EXIF has them, and "Location" when it has EXIF or XMP), then "Image 0", "Image 1", ...
// with six rows each, the colour profile in words where it has a common name, and a seventh,
// "HDR", for an image with a gain map or a PQ or HLG picture. Empty when no reader can describe
// the file.
QList<PropertyGroup> propertyGroups(const ReaderRegistry& readers, const QString& path);

// What the tree shows instead for a file that no reader can describe (propertyGroups gave
// nothing): a group "Cannot Be Read" whose row gives the reason, in the reader's words where
// it has any.
PropertyGroup unreadableGroup(const ReaderRegistry& readers, const QString& path);
