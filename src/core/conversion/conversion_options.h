// SPDX-License-Identifier: GPL-3.0-or-later
// The saved settings as the conversion library's options: the one place where a setting becomes
// a choice of the conversion.
//
// Threads: a pure function.
#pragma once

#include <heifconvert/heifconvert.h>

struct Settings;

// The options every file of a run is converted with (the worker adds what differs per file).
heifconvert_options conversionOptions(const Settings& settings);
