// Output format by extension, the names of the outputs of a file with several images, and the
// names of the temporary files outputs are written to. Shared by the library and
// lumaport-convert, so that both read these names the same way.
#pragma once

#include <string>
#include <vector>

namespace heifconvert {

enum class OutputFormat { unknown, jpeg, png };

// "jpg", "jpeg" -> JPEG, "png" -> PNG, in any case; anything else is unknown.
OutputFormat formatOfPath(const std::string& path);

// One image: the path itself. n images: stem-1.ext ... stem-n.ext, where stem is the path
// without its extension (the program's overwrite test looks for "stem-1.ext").
std::vector<std::string> outputPaths(const std::string& path, int count);

// The path with its extension replaced by "." + ext (appended when the name has none; a name
// that is only an extension, such as ".heic", keeps it).
std::string replaceExtension(const std::string& path, const std::string& ext);

// The name of the temporary file an output named `finalName` (no folder) is written to before
// it is renamed into place; `unique` keeps writers apart.
std::string stagedName(const std::string& finalName, const std::string& unique);

// Whether `entryName`, a name in an output's folder, is a temporary file left by writing
// `outputName` (no folder) or one of its multi-image names stem-1.ext, stem-2.ext, ...: what a
// conversion that was killed mid-way leaves behind.
bool isStagedOutputOf(const std::string& entryName, const std::string& outputName);

} // namespace heifconvert
