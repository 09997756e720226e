// SPDX-License-Identifier: GPL-3.0-or-later
// The one object the program makes at its start: it owns what the whole program shares (the
// HEIF service, the settings record, the reader and writer registries, the process state and the
// conversion run), holds the dialogs and the shell in use, and the program hands each part to the
// objects that need it through their constructors. Tests make a context of their own, so no state
// passes from one test to the next, and give it their scripted dialogs and recording shell.
//
// Threads: made and destroyed on the UI thread, after the application object. What each part
// allows other threads is written in its own header.
#pragma once

#include "core/app/process_state.h"
#include "core/conversion/conversion_run.h"
#include "core/readers/heif_service.h"
#include "core/readers/reader_registry.h"
#include "core/settings/settings_model.h"
#include "core/writers/writer_registry.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

#include <memory>

// The program's HeifService: helper processes started from `hostProgram` when it is an
// executable (one per core started at once: they load while the windows are made, and are
// ready for the first file), else libheif in this process, with a warning, so that a partial
// copy of the program still reads files rather than refusing them all.
std::unique_ptr<HeifService> programHeifService(const QString& hostProgram);

class AppContext {
public:
    // `heif`: what reads and converts files; null: libheif in this process (tests).
    explicit AppContext(std::unique_ptr<HeifService> heif = nullptr);
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    const HeifService& heif() const { return *heif_; }
    SettingsModel& settings() { return settings_; }
    ProcessState& state() { return state_; }
    const ReaderRegistry& readers() const { return readers_; }
    const WriterRegistry& writers() const { return writers_; }
    ConversionRun& conversionRun() { return run_; }

    // The dialogs and the shell in use: the program's start installs the Qt ones, a test its
    // scripted dialogs and recording shell, before it makes a window. Not owned: who installs
    // them keeps them alive as long as the context. Until then (and after null) stand-ins end
    // the program at their first use, which is a programming error.
    void setDialogs(Dialogs* dialogs);
    void setShell(Shell* shell);
    Dialogs& dialogs() const { return *dialogs_; }
    Shell& shell() const { return *shell_; }

private:
    // Used by the registries and the run, so it comes before them.
    std::unique_ptr<HeifService> heif_;
    SettingsModel settings_;
    ProcessState state_;
    ReaderRegistry readers_;
    WriterRegistry writers_;
    // Plans with settings_ and flags state_, so it comes after them.
    ConversionRun run_;
    UnsetDialogs unsetDialogs_;
    UnsetShell unsetShell_;
    Dialogs* dialogs_ = nullptr; // never null
    Shell* shell_ = nullptr;     // never null
};
