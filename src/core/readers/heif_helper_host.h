// The helper process's side of the work that the program hands to its helpers: reading a
// file's description with the HEIF/AVIF reader, and converting a file.
//
// Threads: the helper's main thread.
#pragma once

#include <heifconvert/heifconvert.h>

#include <QString>

enum class HeifHostWork { Read, Convert };

// The conversion library's convertimage. The helper links the library and passes its own
// address: the program, which shares this code, loads the library only when it converts.
using ConvertImageFunction = decltype(&convertimage);

// Answers requests on standard input and output until the program closes them, converting
// with `convert`. `beforeWork`, when given, sees each request's input file first (the test
// helper uses it to fail on purpose). Returns the process's exit code.
int runHeifHost(ConvertImageFunction convert,
                void (*beforeWork)(HeifHostWork work, const QString& input) = nullptr);
