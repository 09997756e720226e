// The writer registry: the output formats in their fixed order. The position of a writer is
// its format index, stored in the configuration as codec.
//
// Threads: filled once on the UI thread at start-up; read-only afterwards, from any thread.
#pragma once

#include "core/writers/image_writer.h"

#include <QList>

class WriterRegistry {
public:
    // Appends the JPEG writer, then the PNG writer.
    void registerWriters();
    int count() const { return int(writers_.size()); }
    // The writer at a format index; null outside the registry.
    WriterClass writer(int index) const;
    QStringList displayNames() const;

private:
    QList<WriterClass> writers_;
};

// The program's writer registry: made by the main window's creation, gone at its close.
extern WriterRegistry* EncManager;
