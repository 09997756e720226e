#include "core/writers/jpeg_writer.h"

const JpegWriter& JpegWriter::instance() {
    static const JpegWriter writer;
    return writer;
}
