#include "core/readers/image_properties.h"
#include "core/settings/texts.h"

#include "core/readers/photo_facts.h"
#include "core/readers/reader_registry.h"
#include "core/settings/settings.h"

namespace {

ImageProperty row(const QString& name, const QString& value) {
    return {name, value, PropertyRowIcon};
}

QString yesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

PropertyGroup imageGroup(int index, const ImageInfo& image, const QString& colourSpace) {
    PropertyGroup g;
    g.group = {QStringLiteral("Image %1").arg(index), QString(), PropertyGroupIcon};
    g.rows = {row(QStringLiteral("Width"), QStringLiteral("%1 px").arg(image.width)),
              row(QStringLiteral("Height"), QStringLiteral("%1 px").arg(image.height)),
              row(QStringLiteral("Has Alpha Channel"), yesNo(image.hasAlpha)),
              row(QStringLiteral("Has Depth Image"), yesNo(image.hasDepth)),
              row(QStringLiteral("Luma Bit Depth"), QStringLiteral("%1 bit").arg(image.lumaBits)),
              // In words where they are known: the profile's kind alone ("prof") says nothing to
              // a photographer.
              row(QStringLiteral("Color Profile"),
                  colourSpace.isEmpty() ? image.colorProfile : colourSpace)};
    if (!image.hdr.isEmpty()) // what an HDR display can show beyond the SDR picture
        g.rows.append(row(QStringLiteral("HDR"), image.hdr));
    return g;
}

} // namespace

QList<PropertyGroup> propertyGroups(const ReaderRegistry& readers, const QString& path) {
    QList<PropertyGroup> groups;
    const std::unique_ptr<ImageReader> reader = readers.createReader(path);
    if (!reader || !reader->isValid())
        return groups;
    PropertyGroup common;
    common.group = {QStringLiteral("Common Properties"), QString(), PropertyGroupIcon};
    common.rows = {row(QStringLiteral("Format"), reader->formatName()),
                   row(QStringLiteral("File Size"), formatFileSize(reader->fileSize()))};
    const PhotoFacts facts = photoFacts(path);
    const std::pair<const char*, QString> taken[] = {{"Date Taken", facts.dateTaken},
                                                     {"Camera", facts.camera},
                                                     {"Lens", facts.lens},
                                                     {"Exposure", facts.exposure}};
    for (const auto& [name, value] : taken)
        if (!value.isEmpty())
            common.rows.append(row(QString::fromLatin1(name), value));
    groups.append(common);
    for (int i = 0; i < reader->imageCount(); ++i)
        groups.append(imageGroup(i, reader->singleImage(i), facts.colourSpaces.value(i)));
    return groups;
}
