// SPDX-License-Identifier: GPL-3.0-or-later
// The HeifService that calls libheif in this process: the helper program's own, the tests', and
// the program's when its helper program is missing.
//
// Threads: as HeifService.
#pragma once

#include "core/readers/heif_library.h"
#include "core/readers/heif_service.h"

class InProcessHeifService final : public HeifService {
public:
    // `convert`: the conversion library's entry where this process links the library (the
    // helper); null: the library is loaded at the first conversion, so that a program that only
    // reads files never maps it.
    explicit InProcessHeifService(ConvertWithOptionsFunction convert = nullptr);

    // Null: one file at a time is as fast in this process.
    std::unique_ptr<HeifReadAhead> readAhead(const QStringList& fileNames) const override;
    std::optional<Thumbnail> thumbnail(const QString& path, int maxEdge) const override;
    PhotoFacts photoFacts(const QString& path) const override;
    ConvertOutcome convert(const ConvertCall& call) const override;

protected:
    HeifFileInfo inspectFile(const QString& fileName) const override;

private:
    // Holds libheif initialised while the service exists. Each call still counts its own
    // initialisation, but the count never drops to zero between files, which would unload and
    // reload libheif's codec plugins for every file of a scan (tens of milliseconds each).
    HeifLibrary library_;
    ConvertWithOptionsFunction convert_;
};
