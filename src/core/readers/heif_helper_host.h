// SPDX-License-Identifier: GPL-3.0-or-later
// The helper process's side of the work that the program hands to its helpers: the requests of
// heif_helper_protocol.h, answered with the in-process HeifService.
//
// Threads: the helper's main thread.
#pragma once

#include "core/readers/heif_service.h"

#include <QString>

enum class HeifHostWork { Read, Convert };

// Answers requests on standard input and output until the program closes them, converting
// with `convert`: the helper links the conversion library and passes its own convertimage (the
// program, which shares this code, loads the library only when it converts). `beforeWork`, when
// given, sees each request's input file first (the test helper uses it to fail on purpose).
// Returns the process's exit code.
int runHeifHost(ConvertWithOptionsFunction convert,
                void (*beforeWork)(HeifHostWork work, const QString& input) = nullptr);
