/*
 * Gathers a HEIF or AVIF file's size, MIME type and per-image facts in the constructor, without
 * decoding pixels. With isolation on, inspectHeifFileIsolated supplies all of it; otherwise the
 * file is probed, checked for cut-short boxes, parsed by libheif and asked about each top-level
 * image. Failures found on that second path throw TReaderError, so no half-filled reader comes out
 * of it.
 */
#include "formats/libheif_reader.h"

#include "formats/heif_isolation.h"
#include "formats/heif_library.h"
#include "heif_box_check.h"

#include <QFile>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kProbeSize = 50;

QString libraryMessage(const heif_error& error) {
    return QString::fromUtf8(error.message ? error.message : "");
}

// A hook that is set replaces the libheif call and may return null, which the constructor turns
// into an error. The next two functions follow the same pattern.
heif_context* allocContext() {
    if (auto hook = heifFaultHooks().contextAlloc)
        return hook();
    return heif_context_alloc();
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

// The first top-level box other than 'mdat' that is declared longer than the file: libheif
// 1.19 aborts the process on such a file instead of returning an error.
QString boxCutShort(const QString& fileName, qint64 fileSize) {
    std::FILE* file = std::fopen(QFile::encodeName(fileName).constData(), "rb");
    // A file that cannot be opened here counts as not cut short; the constructor goes on and
    // leaves the error to libheif.
    if (!file)
        return {};
    const std::string type = heifBoxCutShort(file, quint64(fileSize));
    std::fclose(file);
    QString text;
    // Box types may hold arbitrary bytes. Those outside 0x20 to 0x7e become '?', one for one, so a
    // type that was found never turns into the empty text that means no fault.
    for (char c : type)
        text += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QChar(u'?');
    return text;
}

} // namespace

// Takes the highest byte first: 0x6E636C78 gives 6E, 63, 6C, 78, which reads "nclx".
QString fourCharacterText(quint32 code) {
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(char16_t((code >> shift) & 0xff));
    return text;
}

// Every library object below is owned by a guard, so each way out (success or a throw) frees
// the handle, then the context, then balances heif_init.
THEICReader::THEICReader(const QString& fileName) : TDecoder(fileName) {
    if (heifIsolationEnabled()) {
        THeifFileInfo info = inspectHeifFileIsolated(fileName);
        valid_ = true;
        MimeType = info.MimeType;
        fileSize_ = info.FileSize;
        Images = info.Images;
        // Taken from the list itself, so the count and Images agree.
        imageCount_ = qint32(Images.size());
        return;
    }
    // Must stay declared above the context and the handles: locals are destroyed in reverse order,
    // so heif_deinit runs last.
    THeifLibrary library;
    // Setting this before the checks is harmless, because a later throw leaves no object to ask.
    valid_ = true;

    QByteArray probe;
    {
        // The inner block closes this file before the box check and libheif open it themselves;
        // only the size and the probe outlive it.
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw TReaderError(
                QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
        fileSize_ = file.size();
        probe = file.read(kProbeSize);
    }
    // The type is judged from the leading bytes, not the extension. A file shorter than kProbeSize
    // passes just the bytes it has.
    MimeType = QString::fromUtf8(heif_get_file_mime_type(
        reinterpret_cast<const uint8_t*>(probe.constData()), int(probe.size())));

    // Has to come before the context read, because an abort of the process could not be caught as
    // a TReaderError.
    if (const QString cut = boxCutShort(fileName, fileSize_); !cut.isEmpty())
        throw TReaderError(
            QStringLiteral("Could not read HEIF/AVIF file Unexpected end of file in the '%1' box")
                .arg(cut));

    THeifContextPtr context(allocContext());
    if (!context)
        throw TReaderError(QStringLiteral("Could not create context object"));

    // Default reading options keep libheif's security limits on: a hostile file cannot make
    // it allocate without bound just to be listed.
    const QByteArray encodedName = QFile::encodeName(fileName);
    const heif_error readError =
        heif_context_read_from_file(context.get(), encodedName.constData(), nullptr);
    if (readError.code != heif_error_Ok)
        throw TReaderError(QStringLiteral("Could not read HEIF/AVIF file ") +
                           libraryMessage(readError));

    imageCount_ = topLevelImageCount(context.get());
    // Also keeps a negative count away from the vector size below, where the cast would make it
    // enormous.
    if (imageCount_ <= 0)
        throw TReaderError(QStringLiteral("File doesn't contain any images"));

    std::vector<heif_item_id> ids(static_cast<size_t>(imageCount_));
    // The count becomes the number of IDs actually written. If 3 were announced and 2 written,
    // Images gets 2 entries and the loop never touches the unfilled ID.
    imageCount_ =
        heif_context_get_list_of_top_level_image_IDs(context.get(), ids.data(), imageCount_);
    Images.resize(imageCount_);

    for (qint32 i = 0; i < imageCount_; ++i) {
        heif_image_handle* rawHandle = nullptr;
        const heif_error handleError =
            heif_context_get_image_handle(context.get(), ids[size_t(i)], &rawHandle);
        // Guarded before the error check, so the throw below cannot leak a handle.
        THeifHandlePtr handle(rawHandle);
        if (handleError.code != heif_error_Ok)
            throw TReaderError(QStringLiteral("Could not read HEIF/AVIF image %1 %2")
                                   .arg(i)
                                   .arg(libraryMessage(handleError)));

        TImageInfo& info = Images[i];
        info.HasAlpha = heif_image_handle_has_alpha_channel(handle.get()) == 1;
        info.HasDepth = heif_image_handle_has_depth_image(handle.get()) == 1;
        const int lumaBits = lumaBitsPerPixel(handle.get());
        // libheif reports an undefined depth as a negative number. One such image rejects the
        // whole file, including images already described.
        if (lumaBits < 0)
            throw TReaderError(QStringLiteral("Input image has undefined bit-depth"));
        info.LumaBits = lumaBits;
        info.Width = heif_image_handle_get_width(handle.get());
        info.Height = heif_image_handle_get_height(handle.get());
        const quint32 profile = heif_image_handle_get_color_profile_type(handle.get());
        // 0 means that no profile is present; other values are four characters packed into one
        // number.
        info.ColorProfile = profile == 0 ? QStringLiteral("none") : fourCharacterText(profile);
    }
}
