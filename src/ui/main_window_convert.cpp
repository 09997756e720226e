// The Convert command, the output folder controls and the end of each conversion worker as
// the main window handles them. The planning, the workers and the run state live in
// src/convert; this file only joins them to the window's controls.
#include "ui/main_window.h"

#include "core/app/app_context.h"
#include "core/conversion/conversion_run.h"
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

void MainWindow::createProgressForm() {
    ProgressForm = new ProgressWindow(context_.conversionRun(), this);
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
    // The run's locks live as long as the run object; what joins it to this window is the
    // list its jobs come from.
    context_.conversionRun().setList(model_);
}

void MainWindow::freeLocks() {
    // The close is refused while workers run, so none can still reach the list.
    context_.conversionRun().setList(nullptr);
}

void MainWindow::freeJobQueue() {
    context_.conversionRun().clearJobs();
}

void MainWindow::Convert() {
    ConversionRun& run = context_.conversionRun();
    run.setList(model_);
    const bool busy = state_.operationInProgress;
    if (!run.prepare(this, path->text(), keepfolders->isChecked(),
                     selectedWriter(context_.writers(), settings_.codec))) {
        // A refusal while a run goes on leaves that run alone.
        if (state_.automationMode && !busy)
            endAutomationRefused();
        return;
    }
    if (!ProgressForm) // a window made without the program's other windows
        createProgressForm();
    ProgressForm->setConsoleEcho(state_.automationMode);
    run.startWorkers([this] { OnThread(); });
    ProgressForm->prepare();
    ProgressForm->exec();
}

void MainWindow::endAutomationRefused() {
    state_.exitCode = ExitNothingStarted;
    terminated_ = true;
    terminateApplication(state_.exitCode);
}

void MainWindow::keepfoldersClick() {
    settings_.keepfolder = keepfolders->isChecked();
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
    settings_.samefolder = same;
    if (!same)
        return;
    // Outputs land beside their sources: there is no one output folder to open.
    if (auto* settings = findChild<SettingsWindow*>())
        settings->uncheckOpenFolder();
    settings_.openfolder = false;
    if (keepfolders->isChecked()) {
        keepfolders->setChecked(false);
        keepfoldersClick();
    }
    keepfolders->setEnabled(false);
    settings_.keepfolder = false;
}

void MainWindow::selectpathClick() {
    const QString chosen = Dialogs::instance().getExistingDirectory(
        this, QStringLiteral("Select Directory"), settings_.output);
    if (chosen.isEmpty())
        return;
    settings_.output = QDir::toNativeSeparators(chosen);
    path->setText(settings_.output);
}

void MainWindow::openfolderClick() {
    Shell::instance().openDocument(path->text());
}

void MainWindow::OnThread() {
    if (!context_.conversionRun().workerEnded())
        return;
    ProgressForm->finish();
    if (!state_.automationMode)
        return;
    state_.exitCode =
        context_.conversionRun().convertedOrSkippedAll() ? ExitConverted : ExitFilesNotConverted;
    // The progress window goes with the program; the normal close path saves the settings.
    ProgressForm->dismiss();
    if (close())
        terminateApplication(state_.exitCode);
}
