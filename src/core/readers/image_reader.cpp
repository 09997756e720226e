#include "core/readers/image_reader.h"

#include "core/readers/extension_key.h"

#include <QStringList>

QString ImageReader::FormatName() const {
    return extensionKey(fileName_).mid(1).toUpper();
}

bool ImageReaderClass::SupportsExtension(const QString& key) const {
    FormatList formats;
    if (!GetFormats(formats))
        return false;
    for (const FormatDescription& row : formats)
        if (row.Extension == key)
            return true;
    return false;
}

QString ImageReaderClass::MaskList() const {
    FormatList formats;
    if (!GetFormats(formats))
        return {};
    QStringList masks;
    for (const FormatDescription& row : formats)
        masks << u'*' + row.Extension;
    return masks.join(u';');
}

QString ImageReaderClass::FilterEntries() const {
    FormatList formats;
    if (!GetFormats(formats))
        return {};
    QStringList groups;
    for (const FormatDescription& row : formats)
        if (!groups.contains(row.Description, Qt::CaseInsensitive))
            groups << row.Description;
    QStringList entries;
    for (const QString& group : groups) {
        QStringList masks;
        for (const FormatDescription& row : formats)
            if (row.Description == group)
                masks << u'*' + row.Extension;
        const QString pattern = masks.join(u';');
        entries << group + QStringLiteral(" (") + pattern + QStringLiteral(")|") + pattern;
    }
    return entries.join(u'|');
}
