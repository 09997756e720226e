// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window of a conversion run: overall progress, the conversion log, "Minimize"
// and "Cancel" ("Ok" once the run has ended).
//
// Threads: UI thread only. Each tick takes a snapshot of the run's counters, which workers go
// on writing; finish runs after the last worker has ended.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class ConversionRun;
class DesktopNotifier;
class TaskbarProgress;

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
qint32 roundHalfEven(double value);
// The percentage of the label: at most four significant digits, then exactly two decimals
// with the user's decimal separator (33.3333 -> "33.33", 99.996 -> "100.00").
QString progressText(double percent);
// "3 of 9 files", beside the percentage.
QString filesText(qint32 done, qint32 total);
// The current time as the log writes it, in the user's time format.
QString logTime();

class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    // mainWindow: the window the progress window is centred on; may be null.
    explicit ProgressWindow(ConversionRun& run, QWidget* mainWindow = nullptr);
    ~ProgressWindow() override;

    void setTaskbar(TaskbarProgress* taskbar) { taskbar_ = taskbar; }
    // Where the end of a run is told when the program is not the active window (null: not).
    void setNotifier(DesktopNotifier* notifier) { notifier_ = notifier; }
    // Automation mode: log lines are also written to standard error, and the summary lines
    // of finish to standard output, for the script that started the program.
    void setConsoleEcho(bool on) { consoleEcho_ = on; }

    void prepare();
    void updateProgress();
    void finish();
    void addLogLine(const QString& line);

    // "Minimize": minimizes every window of the program; the run goes on.
    void minimizeProgram();
    // "Cancel", or "Ok" once the run has ended: asks the workers to stop and closes.
    void onCancelClicked();
    // Closes the window without asking the workers to stop (the run has ended).
    void dismiss();

    // The counts of the last tick.
    qint32 processedTotal() const { return processedTotal_; }
    qint32 skippedTotal() const { return skippedTotal_; }
    qint32 failedTotal() const { return failedTotal_; }

public slots:
    void reject() override; // Escape does not close the window

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A line of the closing summary: the log, and standard output when echoing.
    void addSummaryLine(const QString& line);

    qint32 processedTotal_ = 0;
    qint32 skippedTotal_ = 0;
    qint32 failedTotal_ = 0;
    QLabel* progressLabel_;
    QProgressBar* progressBar_;
    QLabel* countLabel_;
    QLabel* logLabel_;
    QPlainTextEdit* logView_;
    QPushButton* minimizeButton_;
    QPushButton* cancelButton_; // "Ok" once the run has ended
    QTimer* tickTimer_;

    ConversionRun& run_;
    QWidget* mainWindow_;
    TaskbarProgress* taskbar_ = nullptr;
    DesktopNotifier* notifier_ = nullptr;
    bool finished_ = false;
    bool closing_ = false;
    bool consoleEcho_ = false;
};
