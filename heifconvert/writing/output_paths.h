// SPDX-License-Identifier: GPL-3.0-or-later
// Output format by extension, the names of the outputs of a file with several images, and the
// names of the temporary files outputs are written to. Shared by the library and
// lumaport-convert, so that both read these names the same way.
#pragma once

#include "staged_outputs.h" // removeStagedOutputs

#include <string>
#include <vector>

namespace heifconvert {

// One value for each row of the table of output formats (output_formats.h).
enum class OutputFormat { unknown, jpeg, png, webp, avif };

// The format whose extension (in any case) the path has, by the table of output formats: "jpg",
// "jpeg" -> JPEG, "png" -> PNG, "webp" -> WebP, "avif" -> AVIF; anything else is unknown. Defined
// with the table (output_formats.cpp).
OutputFormat formatOfPath(const std::string& path);

// The extension of the path's name without its dot, as it is written; empty when it has none (a
// name that is only an extension, such as ".png", has none).
std::string extensionOf(const std::string& path);

// One image: the path itself. n images: stem-1.ext ... stem-n.ext, where stem is the path
// without its extension (the program's overwrite test looks for "stem-1.ext").
std::vector<std::string> outputPaths(const std::string& path, int count);

// The path with its extension replaced by "." + ext (appended when the name has none; a name
// that is only an extension, such as ".heic", keeps it).
std::string replaceExtension(const std::string& path, const std::string& ext);

// The folder part of a path with its trailing '/' (empty for a bare name), and the name part.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// The name, without folder, under which a conversion in process `pid` stages the output named
// `finalName`: "." + finalName (cut to 180 bytes) + "." + pid + "-" + `unique` + ".tmp".
std::string stagedName(const std::string& finalName, unsigned long pid, const std::string& unique);

// Whether `name` is a name under which a conversion to `outputPath` in process `pid` stages one
// of its outputs: the output path itself or stem-N.ext for any N.
bool isStagedOutputName(const std::string& name, const std::string& outputPath, unsigned long pid);

} // namespace heifconvert
