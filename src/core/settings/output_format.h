// SPDX-License-Identifier: GPL-3.0-or-later
// The output format chosen in the main window's format box, kept in the settings under "codec".
// The numbers are the stored ones and the positions in the writer registry: a new format takes
// the next number and never renumbers the others.
#pragma once

enum class OutputFormat : int {
    jpeg = 0,
    png = 1,
    webp = 2,
    avif = 3,
};
