// SPDX-License-Identifier: GPL-3.0-or-later
// The reader registry: the reader classes in registration order, and the three questions the
// program asks of them (is a name ours, open a reader for a file, the open dialog's filter).
// Its readers read files through the program's HeifService.
//
// Threads: filled once on the UI thread before any file is added, read-only afterwards, so
// isSupported and createReader run on the UI thread and the folder-scanning thread without a
// lock.
#pragma once

#include "core/readers/image_reader.h"

#include <QList>
#include <memory>

class HeifReadAhead;
class HeifService;

class ReaderRegistry {
public:
    // `heif` reads the files and must outlive the registry.
    explicit ReaderRegistry(const HeifService& heif);

    // Appends HeifReader, then AvifReader.
    void registerReaders();
    void registerClass(const ImageReaderClass& readerClass);

    // Looks at the name only.
    bool isSupported(const QString& fileName) const;
    // The first reader whose class takes the extension and whose constructor succeeds; null
    // otherwise. Reader failures do not raise: with `error` given, the last reader's reason is
    // put there, for the caller to say why the file was passed over.
    // `ahead` (may be null): answers read ahead for the file's group.
    std::unique_ptr<ImageReader> createReader(const QString& fileName,
                                              HeifReadAhead* ahead = nullptr,
                                              QString* error = nullptr) const;
    QString filter() const;

    int count() const { return int(classes_.size()); }
    // What the readers read files with, for the other questions asked of a file (its facts).
    const HeifService& heif() const { return heif_; }

private:
    const HeifService& heif_;
    QList<const ImageReaderClass*> classes_;
};
