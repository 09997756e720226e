// SPDX-License-Identifier: GPL-3.0-or-later
// The failure that ends one conversion: a result code of heifconvert.h and a detail text.
#pragma once

#include <stdexcept>
#include <string>

namespace heifconvert {

class ConvertError : public std::runtime_error {
public:
    ConvertError(int code, const std::string& detail) : std::runtime_error(detail), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

} // namespace heifconvert
