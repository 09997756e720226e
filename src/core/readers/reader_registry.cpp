#include "core/readers/reader_registry.h"

#include "core/readers/avif_reader.h"
#include "core/readers/extension_key.h"
#include "core/readers/heif_helpers.h"
#include "core/readers/heif_reader.h"

ReaderRegistry::ReaderRegistry() {
    if (!heifIsolationEnabled())
        library_.emplace();
}

void ReaderRegistry::RegisterReaders() {
    Register(decoderClass<HeifReader>());
    Register(decoderClass<AvifReader>());
}

void ReaderRegistry::Register(const ImageReaderClass& readerClass) {
    classes_.append(&readerClass);
}

bool ReaderRegistry::IsSupported(const QString& fileName) const {
    const QString key = extensionKey(fileName).toLower();
    for (const ImageReaderClass* readerClass : classes_)
        if (readerClass->SupportsExtension(key))
            return true;
    return false;
}

std::unique_ptr<ImageReader> ReaderRegistry::CreateReader(const QString& fileName) const {
    const QString key = extensionKey(fileName).toLower();
    for (const ImageReaderClass* readerClass : classes_) {
        if (!readerClass->SupportsExtension(key))
            continue;
        try {
            return readerClass->Create(fileName);
        } catch (...) {
            // A file the reader cannot read is simply not ours; the next class may still
            // take it.
        }
    }
    return nullptr;
}

QString ReaderRegistry::GetFilter() const {
    QString filter = QStringLiteral("All Supported Formats|");
    for (const ImageReaderClass* readerClass : classes_)
        filter += readerClass->MaskList() + u';';
    filter += u'|';
    for (const ImageReaderClass* readerClass : classes_)
        filter += readerClass->FilterEntries() + u'|';
    return filter;
}
