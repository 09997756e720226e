// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion library's C interface: decodes every top-level image of a HEIF, HEIC or
// AVIF file with libheif and writes it as JPEG, PNG, WebP or AVIF.
//
// Threads: every function may be called from many threads at once, each call for its own
// input and outputs; a call keeps no state after it returns (libheif's plugins, once loaded,
// stay loaded for the process).
#pragma once

#if defined(_WIN32)
#if defined(HEIFCONVERT_BUILDING)
#define HEIFCONVERT_API __declspec(dllexport)
#else
#define HEIFCONVERT_API __declspec(dllimport)
#endif
#define HEIFCONVERT_CALL __cdecl
#else
#define HEIFCONVERT_API __attribute__((visibility("default")))
#define HEIFCONVERT_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of convertimage. On every code but HEIFCONVERT_OK no output file was created
// and a file that was at an output path before the call is as it was, with one exception: in a
// file of several images, the images that decode are written even when others fail, and the
// code is that of the first failure.
enum heifconvert_result {
    // Every image was written.
    HEIFCONVERT_OK = 0,
    // The input cannot be opened or read, is empty, or is not a HEIF, HEIC or AVIF file.
    HEIFCONVERT_INPUT_UNREADABLE = 1,
    // The file is HEIF but holds no still image (an image sequence only, for example).
    HEIFCONVERT_NO_IMAGE = 2,
    // The file is damaged (truncated, broken structure) or an image cannot be decoded.
    HEIFCONVERT_DECODE_FAILED = 3,
    // The output path's extension is none of jpg, jpeg, png, webp and avif (in any case).
    HEIFCONVERT_OUTPUT_FORMAT_UNKNOWN = 4,
    // An output cannot be created, written or renamed into place (no such folder, no
    // permission, disk full, a folder of that name).
    HEIFCONVERT_OUTPUT_NOT_WRITABLE = 5,
    // The file exceeds libheif's security limits (more than 1,000 items, too many tiles), or an
    // image the available memory or what the output format can hold (JPEG: 65500 pixels per
    // side; WebP: 16383; AVIF: 65536).
    HEIFCONVERT_LIMITS_EXCEEDED = 6,
    // Anything else: a fault of the library or of an encoder. Never a crash or an exception.
    HEIFCONVERT_INTERNAL_ERROR = 7,
    // Not returned by convertimage itself: the program's helper process that ran the call
    // died on this file (libheif aborted or crashed on it).
    HEIFCONVERT_HELPER_CRASHED = 8,
    // Only with HEIFCONVERT_KEEP_EXISTING: an output was there already when the finished file was
    // to be put in place (it may have appeared during the conversion); it was left as it was and
    // nothing was written.
    HEIFCONVERT_OUTPUT_EXISTS = 9
};

// Flags for convertimage's fourth argument.
enum heifconvert_flags {
    // Decode and convert colour with libheif's defaults only (its default decoder, its own
    // YCbCr to RGB conversion): slower, for checking the default fast path against.
    HEIFCONVERT_REFERENCE_PATH = 1,
    // The caller has cores to spare (the last file of a batch, which no other file keeps
    // company): one picture's decoding may spread over all of them where its stream allows.
    // The output is the same.
    HEIFCONVERT_SPARE_CORES = 2,
    // JPEG without the HDR rendition: a picture's gain map is left out (by default it goes into
    // the JPEG as its second image, as the Ultra HDR format lays it out).
    HEIFCONVERT_NO_GAIN_MAP = 4,
    // Decode the whole picture before encoding it. By default a grid picture going to JPEG is
    // decoded and encoded band by band, in a few bands' memory; for checking that against. The
    // output is the same.
    HEIFCONVERT_WHOLE_PICTURE = 8,
    // No longer has an effect, and is accepted for callers that pass it: every PNG's rows are
    // now deflated as a stream as they come, the same bytes whether its picture was decoded
    // band by band or whole.
    HEIFCONVERT_PNG_BANDS_ALWAYS = 16,
    // Never replace a file: an output that is there when the finished files are put in place
    // (each is moved there only if its name is free, atomically) leaves every output of the call
    // unwritten, and the result is HEIFCONVERT_OUTPUT_EXISTS. Without it an output replaces what
    // is there.
    HEIFCONVERT_KEEP_EXISTING = 32,
    // The rename rule for an output that is there: the output path is the name the caller chose
    // (the input's name with the output's extension, or its stem_N); should that be taken when the
    // finished files are put in place, by a file that appeared during the conversion (another
    // program writing into the same folder), they take the first free stem_1.ext, stem_2.ext, ...
    // of the input's name instead, each name claimed atomically, so that no file is replaced. On
    // HEIFCONVERT_OK, the `detail` of convertimage_detailed and convertimage_with_options then
    // holds the output path used.
    HEIFCONVERT_RENAME_IF_TAKEN = 64
};

// The version of struct heifconvert_options that this header describes. The struct only ever
// grows at its end; the library reads the fields of the version the caller names and takes the
// defaults for the rest, so a caller built with an older header gets the bytes it always got.
#define HEIFCONVERT_OPTIONS_VERSION 1

// heifconvert_options::resize: the size of the written picture.
enum heifconvert_resize {
    // The picture's own size.
    HEIFCONVERT_RESIZE_NONE = 0,
    // The longer side of the picture as shown (after the file's turns) at most resize_value
    // pixels.
    HEIFCONVERT_RESIZE_LONGEST_SIDE = 1,
    // Both sides at resize_value percent.
    HEIFCONVERT_RESIZE_PERCENT = 2,
    // At most resize_value million pixels.
    HEIFCONVERT_RESIZE_MEGAPIXELS = 3
};

// heifconvert_options::metadata: what of the file's EXIF and XMP goes into the outputs.
enum heifconvert_metadata {
    // Everything.
    HEIFCONVERT_METADATA_KEEP = 0,
    // Everything but where the photo was taken (GPS and location fields).
    HEIFCONVERT_METADATA_NO_LOCATION = 1,
    // No EXIF and no XMP; the colour profile stays, since the picture needs it to look right.
    HEIFCONVERT_METADATA_NONE = 2
};

// heifconvert_options::colour: the colours of the outputs.
enum heifconvert_colour {
    // The photo's own colour space and profile.
    HEIFCONVERT_COLOUR_KEEP = 0,
    // Converted to sRGB, with an sRGB profile.
    HEIFCONVERT_COLOUR_SRGB = 1
};

// heifconvert_options::png_compression.
enum heifconvert_png_compression {
    // The default: deflated as fast as the output's size allows.
    HEIFCONVERT_PNG_FAST = 0,
    // Smaller files for more time.
    HEIFCONVERT_PNG_SMALLER = 1
};

// The choices of a conversion. Fill it with heifconvert_options_init, then change what differs.
struct heifconvert_options {
    // HEIFCONVERT_OPTIONS_VERSION of the header the caller was built with (set by
    // heifconvert_options_init).
    int version;
    // 1..100 (clamped), for the formats that have a quality; default 90.
    int quality;
    // 0 or heifconvert_flags.
    int flags;
    // heifconvert_resize, and its value: pixels, percent or megapixels.
    int resize;
    int resize_value;
    // heifconvert_metadata.
    int metadata;
    // heifconvert_colour.
    int colour;
    // JPEG: 1 for a progressive file; default 0.
    int jpeg_progressive;
    // WebP: 1 for lossless; default 0.
    int webp_lossless;
    // AVIF: the encoder's speed; -1 (the default) for the library's own choice.
    int avif_speed;
    // heifconvert_png_compression.
    int png_compression;
};

// Sets every field of `options` to its default (the choices of convertimage with quality 90
// and no flags) and `version` to HEIFCONVERT_OPTIONS_VERSION.
HEIFCONVERT_API void HEIFCONVERT_CALL heifconvert_options_init(struct heifconvert_options* options);

// Converts every top-level image of `input_utf8` to the format of `output_utf8`'s extension:
// JPEG ("jpg", "jpeg"), WebP ("webp", lossy) and AVIF ("avif") at `quality` (clamped to 1..100),
// or PNG ("png"). WebP and JPEG take the SDR picture of a PQ or HLG photo; AVIF keeps it HDR
// and, of a photo with a gain map, writes the picture without the map.
// One image goes to the output path; n images go to stem-1.ext ... stem-n.ext in the file's
// order (stem: the output path without its extension). An image of several that does not decode
// leaves its name unused and the others are written all the same; the result then says why it
// failed. Geometric transformations of the file (rotation, mirror, crop) are applied; EXIF, XMP
// and the ICC profile are carried over, the EXIF Orientation set to 1 where the file's own
// rotation or mirror turned the pixels and kept as it is where the file has none. A JPEG of a
// picture with an HDR gain map carries the map as well (see HEIFCONVERT_NO_GAIN_MAP). Outputs are
// written to temporary files in the output folder and renamed into place only when all are
// complete; they keep the input's modification time. Paths are UTF-8. `flags`: 0 or
// heifconvert_flags; `reserved` is ignored (pass 0). Returns a heifconvert_result.
HEIFCONVERT_API int HEIFCONVERT_CALL convertimage(const char* input_utf8, const char* output_utf8,
                                                  int quality, int flags, int reserved);

// As convertimage, and on failure writes a one-line English explanation (libheif's or the
// system's words included) into `detail` (NUL-terminated, cut to `detail_size`; may be NULL).
// With HEIFCONVERT_RENAME_IF_TAKEN, on success `detail` holds the output path written (the path
// given, or the stem_N.ext taken instead); otherwise it is empty on success.
HEIFCONVERT_API int HEIFCONVERT_CALL convertimage_detailed(const char* input_utf8,
                                                           const char* output_utf8, int quality,
                                                           int flags, char* detail,
                                                           int detail_size);

// As convertimage_detailed, with the choices of `options` (NULL: the defaults). An `options`
// whose version is not 1..HEIFCONVERT_OPTIONS_VERSION, or a choice out of its range, fails as
// HEIFCONVERT_INTERNAL_ERROR with the detail naming it.
HEIFCONVERT_API int HEIFCONVERT_CALL
convertimage_with_options(const char* input_utf8, const char* output_utf8,
                          const struct heifconvert_options* options, char* detail, int detail_size);

// A short English text for a result code; never NULL.
HEIFCONVERT_API const char* HEIFCONVERT_CALL convertimage_result_text(int code);

// For a caller whose process that ran convertimage for `output_utf8` died during the call (a
// helper process killed or crashed): removes the temporary files that process staged for the
// call's outputs (the output path or stem-N.ext), which it was not there to remove. Every other
// file, the finished outputs of earlier calls and the temporary files of other processes among
// them, stays. Returns how many files were removed, or -1 when the folder cannot be read.
HEIFCONVERT_API int HEIFCONVERT_CALL heifconvert_remove_staged(const char* output_utf8,
                                                               unsigned long process_id);

// The library's HEVC decoder on FFmpeg's libavcodec, which its conversions use: registers it
// with libheif (once; libheif must be initialised) and returns its id for
// heif_decoding_options::decoder_id, or NULL when libavcodec has no HEVC decoder. libheif
// never picks it on its own.
HEIFCONVERT_API const char* HEIFCONVERT_CALL heifconvert_hevc_decoder(void);

#ifdef __cplusplus
}
#endif
