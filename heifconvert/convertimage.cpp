// Placeholder until the decoder and writers land: every call fails cleanly.
#include "heifconvert.h"

extern "C" int convertimage(const char*, const char*, int, int, int) {
    return HEIFCONVERT_INTERNAL_ERROR;
}

extern "C" const char* convertimage_result_text(int) { return "not implemented"; }
