// The one object the program makes at its start: it owns what the whole program shares (the
// settings record, the reader and writer registries, the process state and the conversion run)
// and the program hands each part to the objects that need it through their constructors.
// Tests make a context of their own, so no state passes from one test to the next.
//
// Threads: made and destroyed on the UI thread, after the application object and the choice of
// helper processes (the reader registry loads libheif only when files are read in process).
// What each part allows other threads is written in its own header.
#pragma once

#include "core/app/process_state.h"
#include "core/conversion/conversion_run.h"
#include "core/readers/reader_registry.h"
#include "core/settings/settings.h"
#include "core/writers/writer_registry.h"

class AppContext {
public:
    AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Settings& settings() { return settings_; }
    ProcessState& state() { return state_; }
    const ReaderRegistry& readers() const { return readers_; }
    const WriterRegistry& writers() const { return writers_; }
    ConversionRun& conversionRun() { return run_; }

private:
    Settings settings_;
    ProcessState state_;
    ReaderRegistry readers_;
    WriterRegistry writers_;
    // Plans with settings_ and flags state_, so it comes after them.
    ConversionRun run_;
};
