// Process-wide state that several windows and threads share.
//
// Threads: the flags are atomics because scanning and conversion threads read them while the
// UI thread writes them. automationMode and processExitCode belong to the UI thread.
#pragma once

#include <atomic>

// True while a folder scan or a conversion run lasts; the main window refuses to close.
extern std::atomic<bool> operationInProgress;
// Asks the folder scan to stop before its next directory entry.
extern std::atomic<bool> scanStopFlag;
// Asks the conversion workers to stop after the file in hand.
extern std::atomic<bool> conversionCancelFlag;
// Started with /AUTOMATE as the first argument.
extern bool automationMode;
// 0, or 1 when automation mode finds nothing to convert.
extern int processExitCode;
