// SPDX-License-Identifier: GPL-3.0-or-later
// What the conversion library's suites need to judge its outputs on their own terms: the
// source as libheif reports and decodes it, and the JPEG markers and PNG chunks of an output,
// read here independently of the library's writers.
#pragma once

#include "support/test_env.h"

#include <libheif/heif.h>
#include <libheif/heif_properties.h>
#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace convtest {

// ---- the source, through libheif -----------------------------------------------------------

struct SourceImage {
    int width = 0, height = 0; // after the file's transformations, as heif-info reports
    int bits = 8;
    bool alpha = false;
    bool mono = false;
    bool exif = false;
    QByteArray xmp;
    QByteArray icc;                  // a raw ICC ('prof' or 'rICC') profile
    int primaries = 2, transfer = 2; // of an nclx description; 2 = unspecified
};

struct HeifFile {
    heif_context* ctx = nullptr;
    QVector<heif_item_id> ids;
    explicit HeifFile(const QString& path) {
        ctx = heif_context_alloc();
        // libheif 1.19 assembles some grids differently from run to run on several threads.
        heif_context_set_max_decoding_threads(ctx, 0);
        if (heif_context_read_from_file(ctx, QFile::encodeName(path).constData(), nullptr).code !=
            heif_error_Ok)
            return;
        const int n = heif_context_get_number_of_top_level_images(ctx);
        ids.resize(n);
        heif_context_get_list_of_top_level_image_IDs(ctx, ids.data(), n);
    }
    ~HeifFile() { heif_context_free(ctx); }
    HeifFile(const HeifFile&) = delete;
    HeifFile& operator=(const HeifFile&) = delete;

    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(int i) const {
        heif_image_handle* h = nullptr;
        heif_context_get_image_handle(ctx, ids.value(i), &h);
        return {h, heif_image_handle_release};
    }

    SourceImage info(int i) const {
        SourceImage s;
        auto h = handle(i);
        s.width = heif_image_handle_get_width(h.get());
        s.height = heif_image_handle_get_height(h.get());
        s.bits = heif_image_handle_get_luma_bits_per_pixel(h.get());
        s.alpha = heif_image_handle_has_alpha_channel(h.get());
        heif_colorspace cs;
        heif_chroma chroma;
        heif_image_handle_get_preferred_decoding_colorspace(h.get(), &cs, &chroma);
        s.mono = cs == heif_colorspace_monochrome;
        s.exif = heif_image_handle_get_number_of_metadata_blocks(h.get(), "Exif") > 0;
        const int mimeCount = heif_image_handle_get_number_of_metadata_blocks(h.get(), "mime");
        QVector<heif_item_id> mids(mimeCount);
        heif_image_handle_get_list_of_metadata_block_IDs(h.get(), "mime", mids.data(), mimeCount);
        for (heif_item_id id : mids) {
            const char* type = heif_image_handle_get_metadata_content_type(h.get(), id);
            if (type && std::strcmp(type, "application/rdf+xml") == 0 && s.xmp.isEmpty()) {
                s.xmp.resize(qsizetype(heif_image_handle_get_metadata_size(h.get(), id)));
                heif_image_handle_get_metadata(h.get(), id, s.xmp.data());
            }
        }
        s.icc.resize(qsizetype(heif_image_handle_get_raw_color_profile_size(h.get())));
        if (!s.icc.isEmpty())
            heif_image_handle_get_raw_color_profile(h.get(), s.icc.data());
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(h.get(), &nclx).code == heif_error_Ok &&
            nclx) {
            s.primaries = nclx->color_primaries;
            s.transfer = nclx->transfer_characteristics;
            heif_nclx_color_profile_free(nclx);
        }
        return s;
    }
};

// libheif's own decode of image i to interleaved RGB or RGBA, 8 bits, or 16-bit samples
// stretched to the full 16-bit range when the source has more than 8 bits.
struct RgbImage {
    int width = 0, height = 0, channels = 3;
    bool deep = false;
    bool premultiplied = false;
    QVector<quint16> samples; // row-major, `channels` per pixel
    quint16 at(int x, int y, int c) const {
        return samples[(qsizetype(y) * width + x) * channels + c];
    }
};

inline RgbImage referenceDecode(const HeifFile& file, int i) {
    RgbImage out;
    auto h = file.handle(i);
    const bool alpha = heif_image_handle_has_alpha_channel(h.get());
    out.deep = heif_image_handle_get_luma_bits_per_pixel(h.get()) > 8;
    out.channels = alpha ? 4 : 3;
    const heif_chroma chroma =
        alpha ? (out.deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA)
              : (out.deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB);
    heif_image* img = nullptr;
    if (heif_decode_image(h.get(), &img, heif_colorspace_RGB, chroma, nullptr).code !=
        heif_error_Ok)
        return out;
    out.width = heif_image_get_primary_width(img);
    out.height = heif_image_get_primary_height(img);
    out.premultiplied = alpha && heif_image_is_premultiplied_alpha(img);
    const int bits = heif_image_get_bits_per_pixel_range(img, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* p = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
    out.samples.resize(qsizetype(out.width) * out.height * out.channels);
    const quint32 max = (1u << bits) - 1;
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = p + qsizetype(y) * stride;
        for (int k = 0; k < out.width * out.channels; ++k) {
            quint16 v = out.deep ? reinterpret_cast<const quint16*>(row)[k] : row[k];
            if (out.deep)
                v = quint16((quint64(v) * 65535u + max / 2) / max);
            out.samples[qsizetype(y) * out.width * out.channels + k] = v;
        }
    }
    heif_image_release(img);
    return out;
}

// PSNR in dB of an 8-bit RGB picture against the reference as a JPEG shows it (deep samples
// rounded to 8 bits, alpha over white): over the R, G and B samples, and over the luma
// (BT.601) the two give. Luma does not depend on how a decoder upsamples chroma, so it shows
// the encoder's own loss; RGB shows the whole.
struct Psnr {
    double rgb = 0, luma = 0;
};
inline Psnr psnr(const QImage& image, const RgbImage& ref) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const double max = ref.deep ? 65535.0 : 255.0;
    double sum = 0, lumaSum = 0;
    for (int y = 0; y < ref.height; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < ref.width; ++x) {
            const double a = ref.channels == 4 ? ref.at(x, y, 3) / max : 1.0;
            double d[3];
            for (int c = 0; c < 3; ++c) {
                double v = ref.at(x, y, c) / max;
                v = ref.premultiplied ? v + (1 - a) : v * a + (1 - a);
                d[c] = row[3 * x + c] - std::min(1.0, v) * 255.0;
                sum += d[c] * d[c];
            }
            const double dy = 0.299 * d[0] + 0.587 * d[1] + 0.114 * d[2];
            lumaSum += dy * dy;
        }
    }
    const double n = double(ref.width) * ref.height;
    auto db = [](double mse) { return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse); };
    return {db(sum / (3 * n)), db(lumaSum / n)};
}

// ---- output files ------------------------------------------------------------------------

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline quint32 be32(const QByteArray& d, qsizetype o) {
    return quint32(uchar(d[o])) << 24 | quint32(uchar(d[o + 1])) << 16 |
           quint32(uchar(d[o + 2])) << 8 | uchar(d[o + 3]);
}
inline quint16 be16(const QByteArray& d, qsizetype o) {
    return quint16(uchar(d[o]) << 8 | uchar(d[o + 1]));
}

// The markers of a JPEG up to its first scan: what metadata and frame header it carries.
struct JpegFile {
    bool valid = false;
    int components = 0;
    int hs[3] = {}, vs[3] = {};
    int maxQuant = 0; // the largest entry of the first quantisation table
    QByteArray exif;  // TIFF block
    QByteArray xmp;
    QByteArray icc; // the APP2 chunks joined in their order
    explicit JpegFile(const QString& path) {
        const QByteArray d = readAll(path);
        if (d.size() < 4 || uchar(d[0]) != 0xFF || uchar(d[1]) != 0xD8)
            return;
        static const QByteArray xmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);
        QVector<QPair<int, QByteArray>> iccChunks;
        qsizetype o = 2;
        while (o + 4 <= d.size() && uchar(d[o]) == 0xFF) {
            const int marker = uchar(d[o + 1]);
            const int len = be16(d, o + 2);
            const QByteArray body = d.mid(o + 4, len - 2);
            if (marker == 0xE1 && body.startsWith(QByteArray("Exif\0\0", 6)))
                exif = body.mid(6);
            else if (marker == 0xE1 && body.startsWith(xmpHeader))
                xmp = body.mid(xmpHeader.size());
            else if (marker == 0xE2 && body.startsWith(QByteArray("ICC_PROFILE\0", 12)))
                iccChunks.append({uchar(body[12]), body.mid(14)});
            else if (marker == 0xDB && maxQuant == 0) {
                const bool wide = (uchar(body[0]) >> 4) != 0;
                for (int k = 0; k < 64; ++k)
                    maxQuant = std::max(maxQuant, wide ? int(be16(body, 1 + 2 * k))
                                                       : int(uchar(body[1 + k])));
            } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
                components = uchar(body[5]);
                for (int c = 0; c < std::min(components, 3); ++c) {
                    hs[c] = uchar(body[7 + 3 * c]) >> 4;
                    vs[c] = uchar(body[7 + 3 * c]) & 15;
                }
            } else if (marker == 0xDA) {
                break;
            }
            o += 2 + len;
        }
        std::sort(iccChunks.begin(), iccChunks.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& chunk : iccChunks)
            icc += chunk.second;
        valid = components > 0;
    }
};

// The chunks of a PNG that say what it holds.
struct PngFile {
    bool valid = false;
    int bitDepth = 0, colorType = -1;
    QByteArray exif, xmp, icc;
    explicit PngFile(const QString& path) {
        const QByteArray d = readAll(path);
        if (!d.startsWith("\x89PNG\r\n\x1a\n"))
            return;
        qsizetype o = 8;
        while (o + 12 <= d.size()) {
            const qsizetype len = be32(d, o);
            const QByteArray type = d.mid(o + 4, 4);
            const QByteArray body = d.mid(o + 8, len);
            if (type == "IHDR") {
                bitDepth = uchar(body[8]);
                colorType = uchar(body[9]);
            } else if (type == "eXIf") {
                exif = body;
            } else if (type == "iTXt" && body.startsWith(QByteArray("XML:com.adobe.xmp\0", 18))) {
                // keyword, NUL, compression flag and method, language tag, NUL, keyword, NUL
                qsizetype p = 18 + 2;
                p = body.indexOf('\0', p) + 1;
                p = body.indexOf('\0', p) + 1;
                xmp = body.mid(p);
            } else if (type == "iCCP") {
                const qsizetype p = body.indexOf('\0') + 2; // name, NUL, method
                icc = inflate(body.mid(p));
            } else if (type == "IEND") {
                valid = true;
                break;
            }
            o += 12 + len;
        }
    }
    bool hasAlpha() const { return colorType == 4 || colorType == 6; }
    bool grey() const { return colorType == 0 || colorType == 4; }

    static QByteArray inflate(const QByteArray& in) {
        QByteArray out(1 << 20, Qt::Uninitialized);
        uLongf size = uLongf(out.size());
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(in.constData()), uLong(in.size())) != Z_OK)
            return {};
        out.resize(qsizetype(size));
        return out;
    }
};

// Orientation (tag 0x0112) of IFD0 of a TIFF block; 0 when there is none.
inline int exifOrientation(const QByteArray& tiff) {
    if (tiff.size() < 8)
        return 0;
    const bool le = tiff[0] == 'I';
    auto u16 = [&](qsizetype o) {
        return le ? quint16(uchar(tiff[o]) | uchar(tiff[o + 1]) << 8) : be16(tiff, o);
    };
    auto u32 = [&](qsizetype o) {
        return le ? quint32(u16(o)) | quint32(u16(o + 2)) << 16 : be32(tiff, o);
    };
    const qsizetype ifd = u32(4);
    if (ifd + 2 > tiff.size())
        return 0;
    for (int i = 0, n = u16(ifd); i < n && ifd + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
        const qsizetype e = ifd + 2 + 12 * i;
        if (u16(e) == 0x0112)
            return u16(e + 8);
    }
    return 0;
}

// A source packet's own gain-map directory or version: it describes the file the photo came
// from, so outputs leave it out (an Ultra HDR JPEG names its own instead).
inline bool hasGainMapDirectory(const QByteArray& xmp) {
    return xmp.contains("Container:Directory") || xmp.contains("hdrgm:Version");
}

// Checks an output's XMP against its source's: the same bytes where the source names no gain-map
// directory; else without that directory. `ultraHdr`: a JPEG with its gain map, whose packet
// names the version and its own directory.
inline bool xmpStandsAsTheSource(const QByteArray& out, const QByteArray& src, bool ultraHdr) {
    if (ultraHdr)
        return out.contains("hdrgm:Version=\"1.0\"") && out.contains("Container:Directory");
    if (!hasGainMapDirectory(src))
        return out == src;
    return !out.contains("Container:Directory") && out.size() < src.size();
}

// PixelXDimension and PixelYDimension (ExifImageWidth/Height, tags 0xA002/0xA003, SHORT or
// LONG) of the Exif IFD of a TIFF block; an invalid size when it has neither.
inline QSize exifPixelSize(const QByteArray& tiff) {
    if (tiff.size() < 8)
        return {};
    const bool le = tiff[0] == 'I';
    auto u16 = [&](qsizetype o) {
        return le ? quint16(uchar(tiff[o]) | uchar(tiff[o + 1]) << 8) : be16(tiff, o);
    };
    auto u32 = [&](qsizetype o) {
        return le ? quint32(u16(o)) | quint32(u16(o + 2)) << 16 : be32(tiff, o);
    };
    // The value of `tag` in the IFD at `ifd`, read as its type says; -1 when it is not there.
    auto value = [&](qsizetype ifd, quint16 tag) -> qint64 {
        if (ifd < 8 || ifd + 2 > tiff.size())
            return -1;
        for (int i = 0, n = u16(ifd); i < n && ifd + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
            const qsizetype e = ifd + 2 + 12 * i;
            if (u16(e) == tag)
                return u16(e + 2) == 3 ? qint64(u16(e + 8)) : qint64(u32(e + 8));
        }
        return -1;
    };
    const qint64 exif = value(qsizetype(u32(4)), 0x8769);
    if (exif < 0)
        return {};
    QSize size(int(value(qsizetype(exif), 0xA002)), int(value(qsizetype(exif), 0xA003)));
    return size.width() < 0 && size.height() < 0 ? QSize() : size;
}

// The Orientation in image i's EXIF as the file stores it (HEIF puts the offset of the TIFF
// header before it); 0 when there is none.
inline int storedExifOrientation(const HeifFile& file, int i) {
    auto h = file.handle(i);
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(h.get(), "Exif", &id, 1) != 1)
        return 0;
    QByteArray block(qsizetype(heif_image_handle_get_metadata_size(h.get(), id)),
                     Qt::Uninitialized);
    if (block.size() < 4 ||
        heif_image_handle_get_metadata(h.get(), id, block.data()).code != heif_error_Ok)
        return 0;
    return exifOrientation(block.mid(4 + qsizetype(be32(block, 0))));
}

// Whether the file's own properties turn or mirror image i (irot by more than 0, imir).
inline bool fileTurnsOrMirrors(const HeifFile& file, int i) {
    const heif_item_id id = file.ids.value(i);
    heif_property_id props[8];
    const int n = heif_item_get_transformation_properties(file.ctx, id, props, 8);
    for (int k = 0; k < n; ++k) {
        const heif_item_property_type type = heif_item_get_property_type(file.ctx, id, props[k]);
        if (type == heif_item_property_type_transform_mirror ||
            (type == heif_item_property_type_transform_rotation &&
             heif_item_get_property_transform_rotation_ccw(file.ctx, id, props[k]) != 0))
            return true;
    }
    return false;
}

inline QByteArray withoutTrailingNuls(QByteArray b) {
    while (b.endsWith('\0'))
        b.chop(1);
    return b;
}

// ---- the corpus ---------------------------------------------------------------------------

// The corpus files that libheif 1.19 decodes (manifest column decodes_1_19).
inline QStringList decodableCorpusFiles() {
    QStringList names;
    const QByteArray tsv = readAll(corpusPath(QStringLiteral("manifest.tsv")));
    const QList<QByteArray> lines = tsv.split('\n');
    if (lines.isEmpty())
        return names;
    const int column = lines.first().split('\t').indexOf("decodes_1_19");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].split('\t');
        if (column >= 0 && cells.size() > column && cells[column].trimmed() == "yes")
            names << QString::fromUtf8(cells[0]);
    }
    return names;
}

// Whether row `row` of a table belongs to the piece of it this run takes: ctest runs a long
// table in N pieces side by side, giving each LUMAPORT_TEST_SHARD=K/N (K from 1); every row
// when it is unset.
inline bool rowInThisShard(int row) {
    static const std::array<int, 2> shard = [] {
        const QByteArray value = qgetenv("LUMAPORT_TEST_SHARD");
        if (value.isEmpty())
            return std::array<int, 2>{1, 1};
        const QList<QByteArray> parts = value.split('/');
        bool kOk = false, nOk = false;
        const int k = parts.value(0).toInt(&kOk), n = parts.value(1).toInt(&nOk);
        if (parts.size() != 2 || !kOk || !nOk || n < 1 || k < 1 || k > n)
            qFatal("LUMAPORT_TEST_SHARD is \"%s\", not K/N", value.constData());
        return std::array<int, 2>{k, n};
    }();
    return row % shard[1] == shard[0] - 1;
}

// A data column "input" with a row for each fixture named and for every corpus file that
// libheif decodes (none when the corpus is absent), of this run's piece (rowInThisShard).
inline void addInputRows(std::initializer_list<const char*> fixtures) {
    QTest::addColumn<QString>("input");
    QList<QPair<QString, QString>> rows; // name, path
    for (const char* name : fixtures)
        rows.append({QString::fromLatin1(name), fixturePath(QString::fromLatin1(name))});
    if (corpusAvailable()) {
        for (const QString& name : decodableCorpusFiles())
            rows.append({name, corpusPath(name)});
    } else {
        qWarning("../shared/corpus is absent: only the fixtures are used");
    }
    for (int i = 0; i < rows.size(); ++i)
        if (rowInThisShard(i))
            QTest::newRow(qPrintable(rows[i].first)) << rows[i].second;
}

} // namespace convtest
