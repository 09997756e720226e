// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress_window.h"

#include "ui/text_fit.h"

#include "core/conversion/conversion_run.h"
#include "platform/console.h"
#include "platform/desktop_notifier.h"
#include "platform/taskbar_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr int kLogLines = 8; // lines the log shows at least
} // namespace

qint32 roundHalfEven(double value) {
    const double lower = std::floor(value);
    const double diff = value - lower;
    double r = lower;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(lower, 2.0) != 0.0))
        r = lower + 1;
    return qint32(r);
}

QString progressText(double percent) {
    // Four significant digits first, so 99.996 reads 100.00 and not 99.99 or 100.0.
    const double significant = QString::number(percent, 'g', 4).toDouble();
    return QLocale().toString(significant, 'f', 2);
}

QString filesText(qint32 done, qint32 total) {
    return QCoreApplication::translate("ProgressWindow", "%1 of %2 files").arg(done).arg(total);
}

QString logTime() {
    // The long time format without the zone name that some locales add to it.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale().toString(QTime::currentTime(), format.trimmed());
}

ProgressWindow::ProgressWindow(ConversionRun& run, QWidget* mainWindow)
    : QDialog(mainWindow), run_(run), mainWindow_(mainWindow) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("progressWindow"));
    setWindowTitle(tr("Progress..."));
    // No caption buttons: the window closes through its own button only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(436, 239);

    progressLabel_ = new QLabel(tr("Overall Progress"), this);
    progressLabel_->setObjectName(QStringLiteral("progressLabel"));
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setAccessibleName(tr("Overall Progress"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("countLabel"));
    countLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    logLabel_ = new QLabel(tr("Conversion Log"), this);
    logLabel_->setObjectName(QStringLiteral("logLabel"));
    logView_ = new QPlainTextEdit(this);
    logView_->setObjectName(QStringLiteral("logView"));
    logView_->setAccessibleName(tr("Conversion Log"));
    logView_->setReadOnly(true);
    logView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    logView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    minimizeButton_ = new QPushButton(tr("Minimize"), this);
    minimizeButton_->setObjectName(QStringLiteral("minimizeButton"));
    minimizeButton_->setAutoDefault(false);
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAutoDefault(false);
    tickTimer_ = new QTimer(this);
    tickTimer_->setObjectName(QStringLiteral("tickTimer"));
    tickTimer_->setInterval(100);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(minimizeButton_);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progressLabel_);
    progressRow->addStretch(1);
    progressRow->addWidget(countLabel_);
    layout->addLayout(progressRow);
    layout->addWidget(progressBar_);
    layout->addWidget(logLabel_);
    layout->addWidget(logView_, 1);
    layout->addLayout(buttons);
    // The log takes what the window gains, and shows at least the start, a failed file and the
    // four lines of the summary at any font; the window grows for them.
    setSizeGripEnabled(true);
    logView_->setMinimumHeight(logView_->fontMetrics().lineSpacing() * kLogLines +
                               2 * logView_->frameWidth() +
                               qRound(2 * logView_->document()->documentMargin()));
    resize(size().expandedTo(layout->totalMinimumSize()));

    connect(tickTimer_, &QTimer::timeout, this, &ProgressWindow::updateProgress);
    connect(minimizeButton_, &QPushButton::clicked, this, &ProgressWindow::minimizeProgram);
    connect(cancelButton_, &QPushButton::clicked, this, &ProgressWindow::onCancelClicked);
    connect(&run_, &ConversionRun::logLine, this, &ProgressWindow::addLogLine);
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::prepare() {
    if (mainWindow_) {
        const QRect m = mainWindow_->frameGeometry();
        move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
    }
    progressLabel_->setText(tr("Overall Progress 0%"));
    countLabel_->setText(filesText(0, run_.fileCount()));
    finished_ = false;
    cancelButton_->setDefault(false);
    logView_->clear();
    progressBar_->setValue(0);
    addLogLine(tr("Conversion started at: ") + logTime());
    cancelButton_->setText(tr("Cancel"));
    tickTimer_->start();
}

void ProgressWindow::updateProgress() {
    const RunProgress progress = run_.progress();
    skippedTotal_ = progress.skipped;
    failedTotal_ = progress.failed;
    processedTotal_ = progress.processed;
    const qint32 rounded = roundHalfEven(progress.percent);
    progressBar_->setValue(qBound(0, rounded, 100));
    progressLabel_->setText(tr("Overall Progress (") + progressText(progress.percent) + tr("%)"));
    // Skipped files are done with too.
    countLabel_->setText(filesText(progress.processed + progress.skipped, run_.fileCount()));
    if (taskbar_)
        taskbar_->setPosition(rounded);
}

void ProgressWindow::finish() {
    updateProgress();
    tickTimer_->stop();
    cancelButton_->setText(tr("Ok"));
    // A run that was stopped says so; the counts then show how far it came.
    addSummaryLine(
        (run_.cancelRequested() ? tr("Conversion stopped at: ") : tr("Conversion finished at: ")) +
        logTime());
    addSummaryLine(tr("Processed ") + QString::number(processedTotal_) + tr(" file(s)."));
    addSummaryLine(tr("Skipped existing ") + QString::number(skippedTotal_) + tr(" file(s)."));
    addSummaryLine(tr("Failed to convert ") + QString::number(failedTotal_) + tr(" file(s)."));
    progressLabel_->setText(tr("Overall Progress (100%)"));
    progressBar_->setValue(100);
    // The run is over: Return takes "Ok", and Escape closes the window too.
    finished_ = true;
    cancelButton_->setDefault(true);
    cancelButton_->setFocus();
    QWidget* program = mainWindow_ ? mainWindow_->window() : window();
    QApplication::alert(program, 1000);
    // A long run ends while the user is elsewhere: the desktop says so.
    if (notifier_ && !consoleEcho_ && !QApplication::activeWindow())
        notifier_->notify(tr("Conversion finished"),
                          tr("%1 of %2 files converted, %3 skipped, %4 failed.")
                              .arg(run_.progress().converted)
                              .arg(run_.fileCount())
                              .arg(skippedTotal_)
                              .arg(failedTotal_),
                          QStringLiteral(LUMAPORT_DESKTOP_ID));
}

void ProgressWindow::addLogLine(const QString& line) {
    logView_->appendPlainText(line);
    if (consoleEcho_)
        writeErrorLine(line);
}

void ProgressWindow::addSummaryLine(const QString& line) {
    logView_->appendPlainText(line);
    if (consoleEcho_)
        writeOutputLine(line);
}

void ProgressWindow::minimizeProgram() {
    if (mainWindow_)
        mainWindow_->window()->setEnabled(true);
    // The run goes on; restoring the program brings this window back.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible() && w != this)
            w->showMinimized();
    }
    showMinimized();
}

void ProgressWindow::onCancelClicked() {
    run_.requestCancel();
    dismiss();
}

void ProgressWindow::dismiss() {
    closing_ = true;
    done(QDialog::Accepted);
    closing_ = false;
}

void ProgressWindow::reject() {
    // Escape does not stop a run; once it has ended it closes the window as "Ok" does.
    if (finished_)
        onCancelClicked();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    if (closing_)
        event->accept();
    else
        event->ignore();
}
