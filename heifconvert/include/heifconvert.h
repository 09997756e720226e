// The conversion library's C interface.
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

// Result codes of convertimage.
enum heifconvert_result {
    HEIFCONVERT_OK = 0,
    HEIFCONVERT_INPUT_UNREADABLE = 1,
    HEIFCONVERT_NO_IMAGE = 2,
    HEIFCONVERT_DECODE_FAILED = 3,
    HEIFCONVERT_OUTPUT_FORMAT_UNKNOWN = 4,
    HEIFCONVERT_OUTPUT_NOT_WRITABLE = 5,
    HEIFCONVERT_LIMITS_EXCEEDED = 6,
    HEIFCONVERT_INTERNAL_ERROR = 7
};

// Converts every top-level image of a HEIF/HEIC/AVIF file to JPEG or PNG (by the output's
// extension). Paths are UTF-8. Returns 0 on success or a heifconvert_result code.
HEIFCONVERT_API int HEIFCONVERT_CALL convertimage(const char* input_utf8, const char* output_utf8,
                                                  int quality, int reserved1, int reserved2);

// A short English text for a result code; never NULL.
HEIFCONVERT_API const char* HEIFCONVERT_CALL convertimage_result_text(int code);

#ifdef __cplusplus
}
#endif
