// SPDX-License-Identifier: GPL-3.0-or-later
// One call of the conversion library, as the program makes it through its HeifService: what is
// converted with which choices, and what came of it.
//
// Threads: plain values.
#pragma once

#include <default_options.h>
#include <heifconvert/heifconvert.h>

#include <QByteArray>
#include <QString>
#include <functional>

struct ConvertCall {
    QByteArray input;  // the library's path bytes (the file-name codec's)
    QByteArray output; // the output path, or the stem's path for several images
    heifconvert_options options = heifconvert::defaultOptions();
};

struct ConvertOutcome {
    int code = HEIFCONVERT_OK; // a heifconvert_result
    // The library's one-line explanation of a failure (libheif's or the system's words
    // included); empty on success and where none came back (a helper that died).
    QString detail;
};

// The call that converts one file: the program's HeifService's convert unless a test puts another
// in.
using ConvertFunction = std::function<ConvertOutcome(const ConvertCall&)>;

// The library's entry taking options, or a function of the same signature and meaning.
using ConvertWithOptionsFunction = decltype(&convertimage_with_options);
