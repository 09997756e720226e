// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/reader_registry.h"

#include "core/readers/avif_reader.h"
#include "core/readers/extension_key.h"
#include "core/readers/heif_reader.h"
#include <QCoreApplication>

// Keeps a list of reader classes and matches files to them by lower-cased extension. Registration
// order decides which class tries a file first and how the filter text is ordered; while the list
// is empty, no file is supported.
ReaderRegistry::ReaderRegistry(const HeifService& heif) : heif_(heif) {}

void ReaderRegistry::registerReaders() {
    registerClass(decoderClass<HeifReader>());
    registerClass(decoderClass<AvifReader>());
}

void ReaderRegistry::registerClass(const ImageReaderClass& readerClass) {
    // Only the address is kept, so the class object must outlive the registry.
    classes_.append(&readerClass);
}

bool ReaderRegistry::isSupported(const QString& fileName) const {
    const QString key = extensionKey(fileName).toLower();
    for (const ImageReaderClass* readerClass : classes_)
        if (readerClass->supportsExtension(key))
            return true;
    return false;
}

std::unique_ptr<ImageReader>
ReaderRegistry::createReader(const QString& fileName, HeifReadAhead* ahead, QString* error) const {
    const QString key = extensionKey(fileName).toLower();
    for (const ImageReaderClass* readerClass : classes_) {
        if (!readerClass->supportsExtension(key))
            continue;
        try {
            // An earlier class's reason stays in *error even when this one succeeds, so the
            // returned pointer tells success, not the text.
            return readerClass->create(fileName, heif_, ahead);
        } catch (const ReaderError& e) {
            // A file the reader cannot read is simply not ours; the next class may still
            // take it.
            if (error)
                *error = e.message();
        } catch (const std::exception& e) {
            // An exception of any other type, caught below, leaves *error as it was.
            if (error)
                *error = QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
    }
    return nullptr;
}

QString ReaderRegistry::filter() const {
    // For two classes the result reads title|masksA;masksB;|entriesA|entriesB|.
    QString filter = QCoreApplication::translate("ImageReader", "All Supported Formats") + u'|';
    for (const ImageReaderClass* readerClass : classes_)
        filter += readerClass->maskList() + u';';
    filter += u'|';
    for (const ImageReaderClass* readerClass : classes_)
        filter += readerClass->filterEntries() + u'|';
    return filter;
}
