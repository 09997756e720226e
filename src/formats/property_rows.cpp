/*
 * Turns what a reader reports about one file into groups of name and value rows. Each call creates
 * a fresh reader and frees it on return, so the file is examined again every time.
 */
#include "formats/property_rows.h"

#include "formats/manager.h"
#include "settings/lumo_utils.h"

namespace {

TImageProperty row(const QString& name, const QString& value) {
    return {name, value, PropertyRowIcon};
}

QString yesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

TPropertyGroup imageGroup(int index, const TImageInfo& image) {
    TPropertyGroup g;
    // Numbering starts at 0, as in the reader, so the first image is titled "Image 0".
    g.group = {QStringLiteral("Image %1").arg(index), QString(), PropertyGroupIcon};
    g.rows = {row(QStringLiteral("Width"), QStringLiteral("%1 px").arg(image.Width)),
              row(QStringLiteral("Height"), QStringLiteral("%1 px").arg(image.Height)),
              row(QStringLiteral("Has Alpha Channel"), yesNo(image.HasAlpha)),
              row(QStringLiteral("Has Depth Image"), yesNo(image.HasDepth)),
              row(QStringLiteral("Luma Bit Depth"), QStringLiteral("%1 bit").arg(image.LumaBits)),
              row(QStringLiteral("Color Profile"), image.ColorProfile)};
    return g;
}

} // namespace

QList<TPropertyGroup> propertyGroups(const TDecManager& readers, const QString& path) {
    QList<TPropertyGroup> groups;
    const std::unique_ptr<TDecoder> reader = readers.CreateReader(path);
    // The reader is null when no class takes the extension or each one that does threw; the caller
    // then gets an empty list, not an error.
    if (!reader || !reader->IsValid())
        return groups;
    TPropertyGroup common;
    common.group = {QStringLiteral("Common Properties"), QString(), PropertyGroupIcon};
    common.rows = {row(QStringLiteral("Format"), reader->FormatName()),
                   row(QStringLiteral("File Size"), FormatFileSize(reader->FileSize()))};
    groups.append(common);
    // The common group stays in front: a file with two images gives Common Properties, Image 0,
    // Image 1.
    for (int i = 0; i < reader->ImageCount(); ++i)
        groups.append(imageGroup(i, reader->GetSingleImage(i)));
    return groups;
}
