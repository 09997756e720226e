/*
 * Hands out one constant PNG writer, built on the first call.
 */
#include "core/writers/png_writer.h"

const PngWriter& PngWriter::instance() {
    static const PngWriter writer;
    return writer;
}
