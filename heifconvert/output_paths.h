// Output format by extension and the names of the outputs of a file with several images.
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

} // namespace heifconvert
