/*
 * Answers extension and filter questions from the table that a reader class returns through
 * GetFormats. A class whose GetFormats returns false supports nothing and adds empty text to the
 * filter.
 */
#include "formats/reader.h"

#include "formats/extension_key.h"

#include <QStringList>

QString TDecoder::FormatName() const {
    // Drops the leading dot, so the key ".heic" gives "HEIC"; the name follows the extension, not
    // the content.
    return extensionKey(fileName_).mid(1).toUpper();
}

bool TDecoderClass::SupportsExtension(const QString& key) const {
    TFormats formats;
    if (!GetFormats(formats))
        return false;
    for (const TFormatDescription& row : formats)
        if (row.Extension == key)
            return true;
    return false;
}

QString TDecoderClass::MaskList() const {
    TFormats formats;
    if (!GetFormats(formats))
        return {};
    QStringList masks;
    for (const TFormatDescription& row : formats)
        masks << u'*' + row.Extension;
    return masks.join(u';');
}

QString TDecoderClass::FilterEntries() const {
    TFormats formats;
    if (!GetFormats(formats))
        return {};
    QStringList groups;
    for (const TFormatDescription& row : formats)
        if (!groups.contains(row.Description, Qt::CaseInsensitive))
            groups << row.Description;
    QStringList entries;
    for (const QString& group : groups) {
        QStringList masks;
        for (const TFormatDescription& row : formats)
            if (row.Description == group)
                masks << u'*' + row.Extension;
        // Used twice, once as text the user reads and once as the mask after the bar: "AVIF Files
        // (*.avif)|*.avif".
        const QString pattern = masks.join(u';');
        entries << group + QStringLiteral(" (") + pattern + QStringLiteral(")|") + pattern;
    }
    return entries.join(u'|');
}
