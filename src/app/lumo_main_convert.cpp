// The Convert command, the output folder controls and the end of each conversion worker as
// the main window handles them. The planning, the workers and the run state live in
// src/convert; this file only joins them to the window's controls.
#include "app/lumo_main.h"

#include "app/files_model.h"
#include "convert/conversion_run.h"
#include "convert/lumo_decoder.h"
#include "convert/lumo_progressunit.h"
#include "convert/win7taskbarprogressunit.h"
#include "formats/manager2.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "settings/lumo_settings.h"
#include "settings/lumo_utils.h"
#include "settings/process_state.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The output format at position codec of the writer registry (the last one when codec is
// past the end, the first when it is negative).
TWriterInfo selectedWriter() {
    TWriterInfo info{QStringLiteral("jpg"), QString()};
    if (!EncManager || EncManager->count() == 0)
        return info;
    const int index = qBound(0, config.codec, EncManager->count() - 1);
    if (TEncoderClass w = EncManager->writer(index)) {
        info.extension = w->Extension();
        info.saveFilter = w->SaveFilter();
    }
    return info;
}

} // namespace

void Tmainform::createProgressForm() {
    ProgressForm = new TProgressForm(conversionRun(), this);
    ProgressForm->setTaskbar(taskbar_);
}

void Tmainform::createTaskbarProgress() {
    taskbar_ = new TWin7TaskProgressBar(this);
}

void Tmainform::freeTaskbarProgress() {
    if (ProgressForm)
        ProgressForm->setTaskbar(nullptr);
    delete taskbar_;
    taskbar_ = nullptr;
}

void Tmainform::createLocks() {
    // The run's three locks live as long as the run object; what joins it to this window is
    // the list its jobs come from and the settings record it plans with.
    TConversionRun& run = conversionRun();
    run.list = model_;
    run.cfg = &config;
}

void Tmainform::freeLocks() {
    // The close is refused while workers run, so none can still reach the list.
    conversionRun().list = nullptr;
}

void Tmainform::freeJobQueue() {
    conversionRun().jobqueue.clear();
}

void Tmainform::Convert() {
    TConversionRun& run = conversionRun();
    run.list = model_;
    const bool busy = operationInProgress;
    if (!run.prepare(this, path->text(), keepfolders->isChecked(), selectedWriter())) {
        // A refusal while a run goes on leaves that run alone.
        if (automationMode && !busy)
            endAutomationRefused();
        return;
    }
    if (!ProgressForm) // a window made without the program's other windows
        createProgressForm();
    startrun(run, [this] { OnThread(); });
    ProgressForm->prepare();
    ProgressForm->exec();
}

void Tmainform::endAutomationRefused() {
    processExitCode = 1;
    terminated_ = true;
    terminateApplication(processExitCode);
}

void Tmainform::keepfoldersClick() {
    config.keepfolder = keepfolders->isChecked();
    if (keepfolders->isChecked() && samefolder->isChecked()) {
        samefolder->setChecked(false);
        samefolderClick();
    }
}

void Tmainform::samefolderClick() {
    const bool same = samefolder->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(selectpath), static_cast<QWidget*>(openfolder),
                       static_cast<QWidget*>(path), static_cast<QWidget*>(keepfolders)})
        w->setEnabled(!same);
    config.samefolder = same;
    if (!same)
        return;
    // Outputs land beside their sources: there is no one output folder to open.
    if (auto* settings = findChild<Tsettingsform*>())
        settings->UncheckOpenFolder();
    config.openfolder = false;
    if (keepfolders->isChecked()) {
        keepfolders->setChecked(false);
        keepfoldersClick();
    }
    keepfolders->setEnabled(false);
    config.keepfolder = false;
}

void Tmainform::selectpathClick() {
    const QString chosen = Dialogs::instance().getExistingDirectory(
        this, QStringLiteral("Select Directory"), config.output);
    if (chosen.isEmpty())
        return;
    config.output = QDir::toNativeSeparators(chosen);
    path->setText(config.output);
}

void Tmainform::openfolderClick() {
    Shell::instance().openDocument(path->text());
}

void Tmainform::OnThread() {
    if (!conversionRun().workerended())
        return;
    ProgressForm->finish();
    if (!automationMode)
        return;
    processExitCode = 0;
    // The progress window goes with the program; the normal close path saves the settings.
    ProgressForm->dismiss();
    if (close())
        terminateApplication(processExitCode);
}
