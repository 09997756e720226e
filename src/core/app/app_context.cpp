// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/app_context.h"

#include "core/app/install_layout.h"
#include "core/readers/helper_heif_service.h"
#include "core/readers/in_process_heif_service.h"

#include <QFileInfo>
#include <QThread>

std::unique_ptr<HeifService> programHeifService(const QString& hostProgram) {
    if (!QFileInfo(hostProgram).isExecutable()) {
        qWarning("lumaport: %s is missing; reading files without helper processes",
                 qPrintable(hostProgram));
        return std::make_unique<InProcessHeifService>();
    }
    qCDebug(lcInstallLayout, "helper %s", qPrintable(hostProgram));
    auto helpers = std::make_unique<HelperHeifService>(hostProgram);
    // idealThreadCount gives 1 when the number of cores cannot be detected, so at least one helper
    // is asked for.
    helpers->prestart(QThread::idealThreadCount());
    return helpers;
}

namespace {
// Keeps heif_ from being null: the constructor dereferences it at once for the reader registry,
// and the run calls through it.
std::unique_ptr<HeifService> orInProcess(std::unique_ptr<HeifService> heif) {
    return heif ? std::move(heif) : std::make_unique<InProcessHeifService>();
}
} // namespace

// The run's lambda takes its pointer from heif_, not from the parameter of the same name, which
// has been moved from by then. This relies on heif_ being declared before run_.
AppContext::AppContext(std::unique_ptr<HeifService> heif)
    : heif_(orInProcess(std::move(heif))), readers_(*heif_),
      run_(state_, settings_.unsignalledValues(),
           [heif = heif_.get()](const ConvertCall& call) { return heif->convert(call); }) {
    readers_.registerReaders();
    writers_.registerWriters();
    setDialogs(nullptr);
    setShell(nullptr);
}

void AppContext::setDialogs(Dialogs* dialogs) {
    dialogs_ = dialogs ? dialogs : &unsetDialogs_;
}

void AppContext::setShell(Shell* shell) {
    shell_ = shell ? shell : &unsetShell_;
}
