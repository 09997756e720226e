// SPDX-License-Identifier: GPL-3.0-or-later
// What to do with an output that is already there: the choice of the program's settings and of
// lumaport-convert's --skip-existing / --overwrite / --rename. The numbers are the values the
// settings store keeps under "overwrite", so they never change.
#pragma once

namespace heifconvert {

enum class ExistingOutput : int {
    overwrite = 0, // replace it
    skip = 1,      // leave it and skip the input
    ask = 2,       // ask the user (the program only; without a user it is skip)
    rename = 3,    // keep it and write stem_1.ext (the first free _N)
};

} // namespace heifconvert
