/*
 * Chooses a reader by file extension and builds the open dialog's filter from the registered
 * classes. RegisterReaders has to run first; until then no file is supported and CreateReader
 * returns null. Classes are asked in registration order, HEIF before AVIF.
 */
#include "formats/manager.h"

#include "formats/avif_reader.h"
#include "formats/extension_key.h"
#include "formats/heif_isolation.h"
#include "formats/heif_reader.h"

TDecManager* decoderManager = nullptr;

TDecManager::TDecManager() {
    if (!heifIsolationEnabled())
        library_.emplace();
}

void TDecManager::RegisterReaders() {
    Register(decoderClass<THEIFReader>());
    Register(decoderClass<TAVIFReader>());
}

// Only the address is kept, so the class object must outlive its use by this manager.
void TDecManager::Register(const TDecoderClass& readerClass) {
    classes_.append(&readerClass);
}

bool TDecManager::IsSupported(const QString& fileName) const {
    // Lower case matches the spelling in the format tables, so ".AVIF" is found as ".avif".
    const QString key = extensionKey(fileName).toLower();
    for (const TDecoderClass* readerClass : classes_)
        if (readerClass->SupportsExtension(key))
            return true;
    return false;
}

std::unique_ptr<TDecoder> TDecManager::CreateReader(const QString& fileName) const {
    const QString key = extensionKey(fileName).toLower();
    for (const TDecoderClass* readerClass : classes_) {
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

// Descriptions and patterns alternate between bars. The combined entry comes first, here with the
// pattern "*.heif;*.heic;*.avif;", followed by each class's own entries.
QString TDecManager::GetFilter() const {
    QString filter = QStringLiteral("All Supported Formats|");
    for (const TDecoderClass* readerClass : classes_)
        filter += readerClass->MaskList() + u';';
    filter += u'|';
    for (const TDecoderClass* readerClass : classes_)
        filter += readerClass->FilterEntries() + u'|';
    return filter;
}
