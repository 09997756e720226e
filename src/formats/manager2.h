// The writer registry: the output formats in their fixed order. The position of a writer is
// its format index, stored in the configuration as codec.
//
// Threads: filled once on the UI thread at start-up; read-only afterwards, from any thread.
#pragma once

#include "formats/maker.h"

#include <QList>

class TEncManager {
public:
    // Appends the JPEG writer, then the PNG writer.
    void RegisterWriters();
    int count() const { return int(writers_.size()); }
    // The writer at a format index; null outside the registry.
    TEncoderClass writer(int index) const;
    QStringList displayNames() const;

private:
    QList<TEncoderClass> writers_;
};

// The program's writer registry: made by the main window's creation, gone at its close.
extern TEncManager* EncManager;
