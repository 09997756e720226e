// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/image_reader.h"

#include "core/readers/extension_key.h"

#include <QCoreApplication>
#include <QStringList>

// Turns a reader class's format table into an extension lookup, a mask string and file dialog
// filter entries. Each query fetches the table anew through getFormats and gives an empty or false
// result when there is none. A reader's format name comes from its file name alone, not from the
// contents.
QString ImageReader::formatName() const {
    // mid(1) drops the dot: ".heic" becomes "HEIC", and an empty key stays empty.
    return extensionKey(fileName_).mid(1).toUpper();
}

bool ImageReaderClass::supportsExtension(const QString& key) const {
    FormatList formats;
    if (!getFormats(formats))
        return false;
    for (const FormatDescription& row : formats)
        if (row.extension == key)
            return true;
    return false;
}

QString ImageReaderClass::maskList() const {
    FormatList formats;
    if (!getFormats(formats))
        return {};
    QStringList masks;
    for (const FormatDescription& row : formats)
        masks << u'*' + row.extension;
    return masks.join(u';');
}

QString ImageReaderClass::filterEntries() const {
    FormatList formats;
    if (!getFormats(formats))
        return {};
    // Descriptions in order of first appearance, which is also the order of the entries.
    QStringList groups;
    for (const FormatDescription& row : formats)
        if (!groups.contains(row.description, Qt::CaseInsensitive))
            groups << row.description;
    QStringList entries;
    for (const QString& group : groups) {
        QStringList masks;
        for (const FormatDescription& row : formats)
            if (row.description == group)
                masks << u'*' + row.extension;
        const QString pattern = masks.join(u';');
        entries << QCoreApplication::translate("ImageReader", group.toUtf8().constData()) +
                       QStringLiteral(" (") + pattern + QStringLiteral(")|") + pattern;
    }
    return entries.join(u'|');
}
