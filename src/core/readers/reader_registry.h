// The reader registry: the reader classes in registration order, and the three questions the
// program asks of them (is a name ours, open a reader for a file, the open dialog's filter).
//
// Threads: filled once on the UI thread before any file is added, read-only afterwards, so
// IsSupported and CreateReader run on the UI thread and the folder-scanning thread without a
// lock.
#pragma once

#include "core/readers/heif_library.h"
#include "core/readers/image_reader.h"

#include <QList>
#include <memory>
#include <optional>

class ReaderRegistry {
public:
    ReaderRegistry();

    // Appends HeifReader, then AvifReader.
    void registerReaders();
    void registerClass(const ImageReaderClass& readerClass);

    // Looks at the name only.
    bool isSupported(const QString& fileName) const;
    // The first reader whose class takes the extension and whose constructor succeeds; null
    // otherwise. Reader failures are dropped without a word: the caller passes the file over.
    std::unique_ptr<ImageReader> createReader(const QString& fileName) const;
    QString filter() const;

    int count() const { return int(classes_.size()); }

private:
    // Holds libheif initialised while the registry exists. Each reader still counts its own
    // initialisation, but the count never drops to zero between files, which would unload and
    // reload libheif's codec plugins for every file of a scan (tens of milliseconds each).
    // Not when helper processes read the files: the program then never loads the plugins.
    std::optional<HeifLibrary> library_;
    QList<const ImageReaderClass*> classes_;
};

// The program's one registry; set while the main window exists, null otherwise.
extern ReaderRegistry* decoderManager;
