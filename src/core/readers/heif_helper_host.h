// The helper process's side of the work that the program hands to its helpers: reading a
// file's description with the HEIF/AVIF reader, and converting a file.
//
// Threads: the helper's main thread.
#pragma once

#include <QString>

enum class HeifHostWork { Read, Convert };

// Answers requests on standard input and output until the program closes them. `beforeWork`,
// when given, sees each request's input file first (the test helper uses it to fail on
// purpose). Returns the process's exit code.
int runHeifHost(void (*beforeWork)(HeifHostWork work, const QString& input) = nullptr);
