// SPDX-License-Identifier: GPL-3.0-or-later
// The Convert command, the output folder controls and the end of each conversion worker as
// the main window handles them. The planning, the workers and the run state live in
// src/core/conversion; this file only joins them to the window's controls.
#include "ui/main_window.h"

#include "ui/help_commands.h"

#include "core/app/app_context.h"
#include "core/conversion/conversion_run.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/taskbar_progress.h"
#include "ui/conversion_list_model.h"
#include "ui/progress_window.h"
#include "ui/run_prompts.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The output format at position codec of the writer registry (the last one when codec is
// past the end, the first when it is negative).
WriterInfo selectedWriter(const WriterRegistry& writers, int codec) {
    WriterInfo info{QStringLiteral("jpg"), QString()};
    if (writers.count() == 0)
        return info;
    const int index = qBound(0, codec, writers.count() - 1);
    if (WriterClass w = writers.writer(index)) {
        info.extension = w->extension();
        info.saveFilter = w->saveFilter();
    }
    return info;
}

} // namespace

void MainWindow::endTaskbarProgress() {
    if (progressWindow_)
        progressWindow_->setTaskbar(nullptr);
    taskbar_.reset();
}

void MainWindow::joinRun() {
    // The run's locks live as long as the run object; what joins it to this window is the
    // list its jobs come from, and the boxes and shell calls its workers wait for.
    ConversionRun& run = context_.conversionRun();
    run.setList(model_);
    run.setQuestionHandler([this](const PlanQuestion& question) {
        return askPlanQuestion(context_.dialogs(), this, question);
    });
    connect(&run, &ConversionRun::jobError, this,
            [this](const QString& message) { showJobError(context_.dialogs(), message); });
    connect(&run, &ConversionRun::outputFolderRequested, this, [this](const QString& folder) {
        openFolder(context_.dialogs(), context_.shell(), this, folder);
    });
}

void MainWindow::leaveRun() {
    // The close is refused while workers run, so none can still reach the list.
    ConversionRun& run = context_.conversionRun();
    run.setList(nullptr);
    run.setQuestionHandler({});
    disconnect(&run, &ConversionRun::jobError, this, nullptr);
    disconnect(&run, &ConversionRun::outputFolderRequested, this, nullptr);
}

void MainWindow::convertChecked() {
    ConversionRun& run = context_.conversionRun();
    run.setList(model_);
    const bool busy = state_.operationInProgress;
    const PrepareResult prepared =
        run.prepare(outputFolderEdit_->text(), keepStructureBox_->isChecked(),
                    selectedWriter(context_.writers(), int(settings_.codec)));
    if (!prepared.ok()) {
        showRefusal(context_.dialogs(), this, *prepared.refusal);
        // A refusal while a run goes on leaves that run alone.
        if (state_.automationMode && !busy)
            endAutomationRefused();
        return;
    }
    progressWindow_->setConsoleEcho(state_.automationMode);
    run.startWorkers([this] { onWorkerEnded(); });
    progressWindow_->prepare();
    run.logRefusedFiles();
    progressWindow_->exec();
}

void MainWindow::endAutomationRefused() {
    writeRefusedFiles();
    state_.exitCode = ExitNothingStarted;
    terminated_ = true;
    terminateApplication_(state_.exitCode);
}

void MainWindow::onKeepStructureClicked() {
    context_.settings().edit([&](Settings& s) { s.keepfolder = keepStructureBox_->isChecked(); });
    if (keepStructureBox_->isChecked() && sameFolderBox_->isChecked()) {
        sameFolderBox_->setChecked(false);
        onSameFolderClicked();
    }
}

void MainWindow::onSameFolderClicked() {
    const bool same = sameFolderBox_->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(browseButton_), static_cast<QWidget*>(openFolderButton_),
          static_cast<QWidget*>(outputFolderEdit_), static_cast<QWidget*>(keepStructureBox_)})
        w->setEnabled(!same);
    context_.settings().edit([&](Settings& s) {
        s.samefolder = same;
        // Outputs land beside their sources: there is no one output folder to open.
        if (same)
            s.openfolder = false;
    });
    if (!same)
        return;
    if (keepStructureBox_->isChecked()) {
        keepStructureBox_->setChecked(false);
        onKeepStructureClicked();
    }
    keepStructureBox_->setEnabled(false);
    context_.settings().edit([](Settings& s) { s.keepfolder = false; });
}

void MainWindow::chooseOutputFolder() {
    const QString chosen =
        context_.dialogs().getExistingDirectory(this, tr("Select Directory"), settings_.output);
    if (chosen.isEmpty())
        return;
    context_.settings().edit([&](Settings& s) { s.output = QDir::toNativeSeparators(chosen); });
    outputFolderEdit_->setText(settings_.output);
}

void MainWindow::openOutputFolder() {
    openFolder(context_.dialogs(), context_.shell(), this, outputFolderEdit_->text());
}

void MainWindow::onWorkerEnded() {
    if (!context_.conversionRun().workerEnded())
        return;
    progressWindow_->finish();
    if (!state_.automationMode)
        return;
    state_.exitCode =
        context_.conversionRun().convertedOrSkippedAll() ? ExitConverted : ExitFilesNotConverted;
    // The progress window goes with the program; the normal close path saves the settings.
    progressWindow_->dismiss();
    if (close())
        terminateApplication_(state_.exitCode);
}

void MainWindow::stopBySignal() {
    if (stopSignalled_)
        return;
    stopSignalled_ = true;
    state_.scanStopRequested = true; // a scan ends before its next entry
    ConversionRun& run = context_.conversionRun();
    if (!state_.operationInProgress || !progressWindow_->isVisible())
        return; // the scan's end applies the automation rule, which sees the stop
    run.requestCancel();
    // The files in hand end now rather than when they are written; their staged files go.
    context_.heif().endConversions();
}
