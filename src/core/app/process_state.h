// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows and threads of one program share about the operation under way and about
// how the program ends. The program's AppContext owns one; tests make their own.
//
// Threads: the three flags are atomics because scanning and conversion threads read them while
// the UI thread writes them. automationMode and exitCode belong to the UI thread.
#pragma once

#include <atomic>

// How a run in automation mode ended, as the process exit code tells a script.
enum AutomationExit : int {
    ExitConverted = 0,         // every file converted, or skipped by the overwrite rule
    ExitNothingStarted = 1,    // nothing to convert, or Convert refused to start
    ExitFilesNotConverted = 2, // a file failed, or the run was stopped with files left
};

struct ProcessState {
    // True while a folder scan or a conversion run lasts; the main window refuses to close.
    std::atomic<bool> operationInProgress{false};
    // Asks the folder scan to stop before its next directory entry.
    std::atomic<bool> scanStopRequested{false};
    // Asks the conversion workers to stop after the file in hand.
    std::atomic<bool> conversionCancelRequested{false};
    // Started with /AUTOMATE as the first argument.
    bool automationMode = false;
    // One of AutomationExit.
    int exitCode = 0;
};
