#include "ui/progress_window.h"

#include "ui/text_fit.h"

#include "core/conversion/conversion_run.h"
#include "platform/console.h"
#include "platform/taskbar_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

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

QString logTime() {
    // The long time format without the zone name that some locales add to it.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale().toString(QTime::currentTime(), format.trimmed());
}

ProgressWindow::ProgressWindow(ConversionRun& run, QWidget* mainwindow)
    : QDialog(mainwindow), run_(run), mainwindow_(mainwindow) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Progress..."));
    // No caption buttons: the window closes through its own button only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(436, 239);

    OverallLabel = new QLabel(QStringLiteral("Overall Progress"), this);
    OverallLabel->setObjectName(QStringLiteral("OverallLabel"));
    OverallProgress = new QProgressBar(this);
    OverallProgress->setObjectName(QStringLiteral("OverallProgress"));
    OverallProgress->setRange(0, 100);
    OverallProgress->setValue(0);
    OverallProgress->setTextVisible(false);
    LogLabel = new QLabel(QStringLiteral("Conversion Log"), this);
    LogLabel->setObjectName(QStringLiteral("LogLabel"));
    LogMemo = new QPlainTextEdit(this);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setReadOnly(true);
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Button1 = new QPushButton(QStringLiteral("Minimize"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(OverallLabel);
    layout->addWidget(OverallProgress);
    layout->addWidget(LogLabel);
    layout->addWidget(LogMemo, 1);
    layout->addLayout(buttons);

    connect(Timer1, &QTimer::timeout, this, &ProgressWindow::updateProgress);
    connect(Button1, &QPushButton::clicked, this, &ProgressWindow::buttonClicked);
    connect(CancelButton, &QPushButton::clicked, this, &ProgressWindow::cancelClicked);
    connect(&run_, &ConversionRun::logLine, this, &ProgressWindow::addlog);
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::prepare() {
    if (mainwindow_) {
        const QRect m = mainwindow_->frameGeometry();
        move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
    }
    OverallLabel->setText(QStringLiteral("Overall Progress 0%"));
    LogMemo->clear();
    OverallProgress->setValue(0);
    addlog(QStringLiteral("Conversion started at: ") + logTime());
    CancelButton->setText(QStringLiteral("Cancel"));
    Timer1->start();
}

void ProgressWindow::updateProgress() {
    const RunProgress progress = run_.progress();
    skippedtotal = progress.skipped;
    failedtotal = progress.failed;
    processedtotal = progress.processed;
    const qint32 rounded = roundHalfEven(progress.percent);
    OverallProgress->setValue(qBound(0, rounded, 100));
    OverallLabel->setText(QStringLiteral("Overall Progress (") + progressText(progress.percent) +
                          QStringLiteral("%)"));
    if (taskbar_)
        taskbar_->setPosition(rounded);
}

void ProgressWindow::finish() {
    updateProgress();
    Timer1->stop();
    CancelButton->setText(QStringLiteral("Ok"));
    addSummaryLine(QStringLiteral("Conversion finished at: ") + logTime());
    addSummaryLine(QStringLiteral("Processed ") + QString::number(processedtotal) +
                   QStringLiteral(" file(s)."));
    addSummaryLine(QStringLiteral("Skipped existing ") + QString::number(skippedtotal) +
                   QStringLiteral(" file(s)."));
    addSummaryLine(QStringLiteral("Failed to convert ") + QString::number(failedtotal) +
                   QStringLiteral(" file(s)."));
    OverallLabel->setText(QStringLiteral("Overall Progress (100%)"));
    OverallProgress->setValue(100);
    QApplication::alert(mainwindow_ ? mainwindow_->window() : window(), 1000);
}

void ProgressWindow::addlog(const QString& line) {
    LogMemo->appendPlainText(line);
    if (consoleEcho_)
        writeErrorLine(line);
}

void ProgressWindow::addSummaryLine(const QString& line) {
    LogMemo->appendPlainText(line);
    if (consoleEcho_)
        writeOutputLine(line);
}

void ProgressWindow::buttonClicked() {
    if (mainwindow_)
        mainwindow_->window()->setEnabled(true);
    // The run goes on; restoring the program brings this window back.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible() && w != this)
            w->showMinimized();
    }
    showMinimized();
}

void ProgressWindow::cancelClicked() {
    run_.requestCancel();
    dismiss();
}

void ProgressWindow::dismiss() {
    closing_ = true;
    done(QDialog::Accepted);
    closing_ = false;
}

void ProgressWindow::reject() {}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    if (closing_)
        event->accept();
    else
        event->ignore();
}
