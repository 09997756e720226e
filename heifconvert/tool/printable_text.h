// SPDX-License-Identifier: GPL-3.0-or-later
// Text for lumaport-convert's lines: a file name may hold any byte but '/' and NUL, and one
// holding a newline or a terminal's escape sequence printed as it is would forge a line or
// rewrite the screen.
#pragma once

#include <string>
#include <string_view>

namespace heifconvert {

// `text` with each control character (below 0x20, DEL, and the C1 controls U+0080 to U+009F)
// written as C writes it: \n, \r, \t, or \xHH (a C1 control by its code point). Everything
// else, bytes that are not UTF-8 included, stays as it is, so a text without control characters
// comes back unchanged, and escaping twice changes nothing more.
std::string printable(std::string_view text);

} // namespace heifconvert
