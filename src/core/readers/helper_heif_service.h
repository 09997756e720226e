// SPDX-License-Identifier: GPL-3.0-or-later
// The HeifService that hands every call to long-lived helper processes of ours
// (lumaport-heifhost), in the requests of heif_helper_protocol.h: a file that makes libheif abort
// or crash kills its helper, costs that file only, and the next call starts a new helper.
//
// Threads: as HeifService; the helpers are shared through the pool's lock.
#pragma once

#include "core/readers/heif_service.h"
#include "platform/helper_pool.h"

class HelperHeifService final : public HeifService {
public:
    // Helpers are started from `hostProgram` when a call needs one.
    explicit HelperHeifService(const QString& hostProgram);

    // Starts `count` helpers at once, so that they are ready by the time the first file comes.
    void prestart(int count);
    // Helpers started since the service was made (for tests and measurements).
    int helpersStarted() const;

    // One helper per core, each fed several files ahead.
    std::unique_ptr<HeifReadAhead> readAhead(const QStringList& fileNames) const override;
    std::optional<Thumbnail> thumbnail(const QString& path, int maxEdge) const override;
    // No facts when the helper died on the file: they are only extras.
    PhotoFacts photoFacts(const QString& path) const override;
    ConvertOutcome convert(const ConvertCall& call) const override;
    void endConversions() const override { pool_.endBusy(); }

protected:
    HeifFileInfo inspectFile(const QString& fileName) const override;

private:
    // Calls do not change what the service is; the pool guards its helpers with its own lock.
    mutable HelperPool pool_;
};
