// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/heif_file_info.h"

#include "core/readers/heif_library.h"
#include "hdr_layout.h"
#include "heif_box_check.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kProbeSize = 50;

// What the properties window says of an image's HDR. Made in the helper processes, which load
// no translation: the program translates it where it shows it.
QString hdrText(HdrLayout layout) {
    switch (layout) {
    case HdrLayout::appleGainMap:
        return QStringLiteral(QT_TRANSLATE_NOOP("ImageProperties", "Gain map (Apple)"));
    case HdrLayout::isoGainMap:
        return QStringLiteral(QT_TRANSLATE_NOOP("ImageProperties", "Gain map (ISO 21496-1)"));
    case HdrLayout::samsungGainMap:
        return QStringLiteral(QT_TRANSLATE_NOOP("ImageProperties", "Gain map (Samsung)"));
    case HdrLayout::pq:
        return QStringLiteral("PQ");
    case HdrLayout::hlg:
        return QStringLiteral("HLG");
    default:
        return {};
    }
}

QString libraryMessage(const heif_error& error) {
    return QString::fromUtf8(error.message ? error.message : "");
}

heif_context* allocContext() {
    if (auto hook = heifFaultHooks().contextAlloc)
        return hook();
    return heif_context_alloc();
}

heif_error imageHandle(heif_context* context, heif_item_id id, heif_image_handle** handle) {
    if (auto hook = heifFaultHooks().imageHandle)
        return hook(context, id, handle);
    return heif_context_get_image_handle(context, id, handle);
}

int lumaBitsPerPixel(const heif_image_handle* handle) {
    if (auto hook = heifFaultHooks().lumaBitsPerPixel)
        return hook(handle);
    return heif_image_handle_get_luma_bits_per_pixel(handle);
}

int topLevelImageCount(heif_context* context) {
    if (auto hook = heifFaultHooks().topLevelImageCount)
        return hook(context);
    return heif_context_get_number_of_top_level_images(context);
}

// What libheif 1.19 would abort on instead of returning an error, as the end of a reader message;
// empty when the file's top-level boxes are sound.
QString boxFault(const QString& fileName, qint64 fileSize) {
    std::FILE* file = std::fopen(QFile::encodeName(fileName).constData(), "rb");
    if (!file)
        return {};
    const HeifBoxFault fault = heifBoxFault(file, quint64(fileSize));
    std::fclose(file);
    const QString type = QString::fromLatin1(fault.printableType());
    switch (fault.kind) {
    case HeifBoxFault::PastEnd:
        return QStringLiteral("Unexpected end of file in the '%1' box").arg(type);
    case HeifBoxFault::ShorterThanHeader:
        return QStringLiteral("The '%1' box is shorter than its own header").arg(type);
    case HeifBoxFault::None:
        break;
    }
    return {};
}

} // namespace

QString fourCharacterText(quint32 code) {
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(char16_t((code >> shift) & 0xff));
    return text;
}

// Every library object below is owned by a guard, so each way out (success or a throw) frees
// the handle, then the context, then balances heif_init.
HeifFileInfo readHeifFileInfo(const QString& fileName) {
    HeifLibrary library;
    HeifFileInfo described;

    QByteArray probe;
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw ReaderError(
                QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
        described.fileSize = file.size();
        probe = file.read(kProbeSize);
    }
    described.mimeType = QString::fromUtf8(heif_get_file_mime_type(
        reinterpret_cast<const uint8_t*>(probe.constData()), int(probe.size())));

    if (const QString fault = boxFault(fileName, described.fileSize); !fault.isEmpty())
        throw ReaderError(QStringLiteral("Could not read HEIF/AVIF file ") + fault);

    HeifContextPtr context(allocContext());
    if (!context)
        throw ReaderError(QStringLiteral("Could not create context object"));

    // A new context carries libheif's default security limits and we leave them on: a hostile
    // file (a huge declared size, endless items) is refused instead of being listed.
    const heif_error readError =
        heif_context_read_from_file(context.get(), heifFileName(fileName).constData(), nullptr);
    if (readError.code != heif_error_Ok)
        throw ReaderError(QStringLiteral("Could not read HEIF/AVIF file ") +
                          libraryMessage(readError));

    int imageCount = topLevelImageCount(context.get());
    if (imageCount <= 0)
        throw ReaderError(QStringLiteral("File doesn't contain any images"));

    std::vector<heif_item_id> ids(static_cast<size_t>(imageCount));
    imageCount =
        heif_context_get_list_of_top_level_image_IDs(context.get(), ids.data(), imageCount);
    described.images.resize(imageCount);

    // A file some of whose images cannot be read is still listed: the conversion writes the
    // images it can read and says which it could not. Only a file with no readable image is
    // refused, with the first image's reason.
    QString firstFault;
    int readable = 0;
    for (int i = 0; i < imageCount; ++i) {
        heif_image_handle* rawHandle = nullptr;
        const heif_error handleError = imageHandle(context.get(), ids[size_t(i)], &rawHandle);
        HeifHandlePtr handle(rawHandle);
        if (handleError.code != heif_error_Ok) {
            if (firstFault.isEmpty())
                firstFault = QStringLiteral("Could not read HEIF/AVIF image %1 %2")
                                 .arg(i)
                                 .arg(libraryMessage(handleError));
            continue;
        }
        const int lumaBits = lumaBitsPerPixel(handle.get());
        if (lumaBits < 0) {
            if (firstFault.isEmpty())
                firstFault = QStringLiteral("Input image has undefined bit-depth");
            continue;
        }
        ImageInfo& info = described.images[i];
        info.hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) == 1;
        info.hasDepth = heif_image_handle_has_depth_image(handle.get()) == 1;
        info.lumaBits = lumaBits;
        info.width = heif_image_handle_get_width(handle.get());
        info.height = heif_image_handle_get_height(handle.get());
        const quint32 profile = heif_image_handle_get_color_profile_type(handle.get());
        info.colorProfile = profile == 0 ? QStringLiteral("none") : fourCharacterText(profile);
        info.hdr = hdrText(hdrLayoutOf(context.get(), handle.get()));
        ++readable;
    }
    if (readable == 0)
        throw ReaderError(firstFault);
    return described;
}
