// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/image_properties.h"
#include "core/settings/texts.h"

#include "core/readers/heif_service.h"
#include "core/readers/reader_registry.h"
#include "core/settings/settings.h"
#include <QCoreApplication>

namespace {

// A text marked with QT_TRANSLATE_NOOP in the "ImageProperties" context, translated.
QString text(const char* source) {
    // A source without a translation comes back unchanged, so run-time strings such as
    // ImageInfo::hdr can pass through here too.
    return QCoreApplication::translate("ImageProperties", source);
}

ImageProperty row(const QString& name, const QString& value) {
    return {name, value, PropertyRowIcon};
}

QString yesNo(bool value) {
    return value ? QCoreApplication::translate("ImageProperties", "Yes")
                 : QCoreApplication::translate("ImageProperties", "No");
}

// The index is shown as it comes, counted from 0, so the first image is "Image 0". An empty
// colourSpace makes the profile row fall back to the reader's colorProfile.
PropertyGroup imageGroup(int index, const ImageInfo& image, const QString& colourSpace) {
    PropertyGroup g;
    g.group = {QCoreApplication::translate("ImageProperties", "Image %1").arg(index), QString(),
               PropertyGroupIcon};
    g.rows = {row(QCoreApplication::translate("ImageProperties", "Width"),
                  QCoreApplication::translate("ImageProperties", "%1 px").arg(image.width)),
              row(QCoreApplication::translate("ImageProperties", "Height"),
                  QCoreApplication::translate("ImageProperties", "%1 px").arg(image.height)),
              row(QCoreApplication::translate("ImageProperties", "Has Alpha Channel"),
                  yesNo(image.hasAlpha)),
              row(QCoreApplication::translate("ImageProperties", "Has Depth Image"),
                  yesNo(image.hasDepth)),
              row(QCoreApplication::translate("ImageProperties", "Luma Bit Depth"),
                  QCoreApplication::translate("ImageProperties", "%1 bit").arg(image.lumaBits)),
              // In words where they are known: the profile's kind alone ("prof") says nothing to
              // a photographer.
              row(QCoreApplication::translate("ImageProperties", "Color Profile"),
                  colourSpace.isEmpty() ? image.colorProfile : colourSpace)};
    // The hdr text is translated only here; it goes through UTF-8 because translate takes a C
    // string.
    if (!image.hdr.isEmpty()) // what an HDR display can show beyond the SDR picture
        g.rows.append(row(QCoreApplication::translate("ImageProperties", "HDR"),
                          text(image.hdr.toUtf8().constData())));
    return g;
}

} // namespace

// Combines two separate readings of the file: the reader supplies format, size and images,
// photoFacts the extras. Images and colour spaces are matched by position, so both must list the
// images in the same order.
QList<PropertyGroup> propertyGroups(const ReaderRegistry& readers, const QString& path) {
    QList<PropertyGroup> groups;
    const std::unique_ptr<ImageReader> reader = readers.createReader(path);
    if (!reader || !reader->isValid())
        return groups;
    PropertyGroup common;
    common.group = {QCoreApplication::translate("ImageProperties", "Common Properties"), QString(),
                    PropertyGroupIcon};
    common.rows = {
        row(QCoreApplication::translate("ImageProperties", "Format"), reader->formatName()),
        row(QCoreApplication::translate("ImageProperties", "File Size"),
            formatFileSize(reader->fileSize()))};
    // A file whose facts cannot be read gives empty facts, not an error, so the reader's rows
    // still appear without the extras.
    const PhotoFacts facts = readers.heif().photoFacts(path);
    // The names are only marked here and translated by text() when a row is made; the order of the
    // array is the order of the rows.
    const std::pair<const char*, QString> taken[] = {
        {QT_TRANSLATE_NOOP("ImageProperties", "Date Taken"), facts.dateTaken},
        {QT_TRANSLATE_NOOP("ImageProperties", "Camera"), facts.camera},
        {QT_TRANSLATE_NOOP("ImageProperties", "Lens"), facts.lens},
        {QT_TRANSLATE_NOOP("ImageProperties", "Exposure"), facts.exposure}};
    for (const auto& [name, value] : taken)
        if (!value.isEmpty())
            common.rows.append(row(text(name), value));
    // What would leave with the photo unless "Photos to share" removes it; a file without EXIF
    // and XMP has nothing to say.
    if (facts.metadata)
        common.rows.append(row(QCoreApplication::translate("ImageProperties", "Location"),
                               facts.location
                                   ? QCoreApplication::translate("ImageProperties", "Present")
                                   : QCoreApplication::translate("ImageProperties", "None")));
    groups.append(common);
    // value(i) gives an empty string when there are fewer colour spaces than images, as with empty
    // facts, where indexing directly would run past the end.
    for (int i = 0; i < reader->imageCount(); ++i)
        groups.append(imageGroup(i, reader->singleImage(i), facts.colourSpaces.value(i)));
    return groups;
}

// Checks the kind of file first, so that an unsupported one is not inspected, then inspects a
// supported one again just to learn why it fails.
PropertyGroup unreadableGroup(const ReaderRegistry& readers, const QString& path) {
    QString reason;
    if (!readers.isSupported(path)) {
        reason = QCoreApplication::translate("ImageProperties",
                                             "The program reads no files of this kind.");
    } else {
        try {
            // Only the exception matters here; the description is dropped. A file can pass
            // inspection and still have had no valid reader, so success needs a reason too.
            readers.heif().inspect(path);
            reason = QCoreApplication::translate(
                "ImageProperties", "The file is damaged or holds no picture that can be read.");
        } catch (const ReaderError& error) {
            reason = error.message();
        } catch (...) {
            // Other exceptions, such as std::bad_alloc, carry no text meant for the user, so the
            // general reason stands in and the caller still gets its group.
            reason = QCoreApplication::translate(
                "ImageProperties", "The file is damaged or holds no picture that can be read.");
        }
    }
    PropertyGroup g;
    g.group = {QCoreApplication::translate("ImageProperties", "Cannot Be Read"), QString(),
               PropertyGroupIcon};
    g.rows = {row(QCoreApplication::translate("ImageProperties", "Reason"), reason)};
    return g;
}
