/*
 * Hands out one constant PNG writer, built on first use.
 */
#include "formats/pngmaker.h"

const TPNGWriter& TPNGWriter::instance() {
    static const TPNGWriter writer;
    return writer;
}
