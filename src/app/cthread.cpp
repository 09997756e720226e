/*
 * Walks a list of folders through one scanner and turns failures into message boxes. A file that
 * fails is reported through the handler set in the constructor and the walk goes on, while an
 * exception that leaves ScanFolder ends the whole list. Both kinds of box go through onUiThread,
 * since Qt widgets may be used on the UI thread alone.
 */
#include "app/cthread.h"

#include "app/folder_scanner.h"
#include "platform/blocking_call.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QWidget>

CThread::CThread(TFolderScanner& scanner, const QStringList& folders, bool recurse, QWidget* owner)
    : scanner_(scanner), folders_(folders), recurse_(recurse), owner_(owner) {
    // The handler keeps a bare this, so the scanner must not report a file once this object is
    // gone.
    scanner_.setFileErrorHandler([this](const QString& p) { showFileError(p); });
}

template <class Fn> void CThread::onUiThread(Fn fn) {
    // Without an owner, qApp supplies the thread to run on.
    QObject* context = owner_ ? static_cast<QObject*>(owner_.data()) : qApp;
    runOnThreadOfAndWait(context, fn);
}

void CThread::Execute() {
    error_.clear();
    try {
        for (const QString& folder : folders_)
            scanner_.ScanFolder(folder, recurse_);
    } catch (const std::exception& e) {
        ReportScanError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportScanError(QStringLiteral("The folder scan stopped after an unexpected error."));
    }
}

void CThread::ReportScanError(const QString& message) {
    error_ = message;
    onUiThread([this] { ShowScanError(); });
}

void CThread::ShowScanError() {
    // A box must not open under a mouse grab, or it would take no clicks.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    Dialogs::instance().messageBox(owner_, QStringLiteral("Lumaport"), error_, MsgIcon::Error,
                                   MsgOk);
}

void CThread::showFileError(const QString& path) {
    path_ = path;
    onUiThread([this, path] {
        Dialogs::instance().messageBox(owner_, QStringLiteral("Error!"),
                                       QStringLiteral("Could not add file: ") + path,
                                       MsgIcon::Error, MsgOk);
    });
}
