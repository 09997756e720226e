// The Convert command, the output folder controls and the end of each conversion worker as
// the main window handles them. The planning, the workers and the run state live in
// src/convert; this file only joins them to the window's controls.
#include "ui/main_window.h"

#include "core/app/process_state.h"
#include "core/conversion/conversion_run.h"
#include "core/conversion/conversion_worker.h"
#include "core/settings/settings.h"
#include "core/writers/writer_registry.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/taskbar_progress.h"
#include "ui/conversion_list_model.h"
#include "ui/progress_window.h"
#include "ui/settings_window.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The output format at position codec of the writer registry (the last one when codec is
// past the end, the first when it is negative).
WriterInfo selectedWriter() {
    WriterInfo info{QStringLiteral("jpg"), QString()};
    if (!EncManager || EncManager->count() == 0)
        return info;
    const int index = qBound(0, config.codec, EncManager->count() - 1);
    if (WriterClass w = EncManager->writer(index)) {
        info.extension = w->extension();
        info.saveFilter = w->saveFilter();
    }
    return info;
}

} // namespace

void MainWindow::createProgressForm() {
    ProgressForm = new ProgressWindow(conversionRun(), this);
    ProgressForm->setTaskbar(taskbar_);
}

void MainWindow::createTaskbarProgress() {
    taskbar_ = new TaskbarProgress([this] { return quintptr(winId()); });
}

void MainWindow::freeTaskbarProgress() {
    if (ProgressForm)
        ProgressForm->setTaskbar(nullptr);
    delete taskbar_;
    taskbar_ = nullptr;
}

void MainWindow::createLocks() {
    // The run's three locks live as long as the run object; what joins it to this window is
    // the list its jobs come from and the settings record it plans with.
    ConversionRun& run = conversionRun();
    run.list = model_;
    run.cfg = &config;
}

void MainWindow::freeLocks() {
    // The close is refused while workers run, so none can still reach the list.
    conversionRun().list = nullptr;
}

void MainWindow::freeJobQueue() {
    conversionRun().jobqueue.clear();
}

void MainWindow::Convert() {
    ConversionRun& run = conversionRun();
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
    startRun(run, [this] { OnThread(); });
    ProgressForm->prepare();
    ProgressForm->exec();
}

void MainWindow::endAutomationRefused() {
    processExitCode = 1;
    terminated_ = true;
    terminateApplication(processExitCode);
}

void MainWindow::keepfoldersClick() {
    config.keepfolder = keepfolders->isChecked();
    if (keepfolders->isChecked() && samefolder->isChecked()) {
        samefolder->setChecked(false);
        samefolderClick();
    }
}

void MainWindow::samefolderClick() {
    const bool same = samefolder->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(selectpath), static_cast<QWidget*>(openfolder),
                       static_cast<QWidget*>(path), static_cast<QWidget*>(keepfolders)})
        w->setEnabled(!same);
    config.samefolder = same;
    if (!same)
        return;
    // Outputs land beside their sources: there is no one output folder to open.
    if (auto* settings = findChild<SettingsWindow*>())
        settings->uncheckOpenFolder();
    config.openfolder = false;
    if (keepfolders->isChecked()) {
        keepfolders->setChecked(false);
        keepfoldersClick();
    }
    keepfolders->setEnabled(false);
    config.keepfolder = false;
}

void MainWindow::selectpathClick() {
    const QString chosen = Dialogs::instance().getExistingDirectory(
        this, QStringLiteral("Select Directory"), config.output);
    if (chosen.isEmpty())
        return;
    config.output = QDir::toNativeSeparators(chosen);
    path->setText(config.output);
}

void MainWindow::openfolderClick() {
    Shell::instance().openDocument(path->text());
}

void MainWindow::OnThread() {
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
