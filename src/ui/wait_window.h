// SPDX-License-Identifier: GPL-3.0-or-later
// The wait window shown while a folder is scanned: an endless progress bar and "Cancel".
//
// Threads: UI thread only. Cancel sets the scan's stop flag, which the scanning thread reads.
#pragma once

#include <QDialog>
#include <atomic>

class QPushButton;

class WaitWindow : public QDialog {
    Q_OBJECT
public:
    // stopFlag: set by "Cancel", read by the scan; must outlive the window.
    explicit WaitWindow(std::atomic<bool>& stopFlag, QWidget* parent = nullptr);

    // Closes the window once the scan has ended.
    void finish();

public slots:
    // "Cancel": asks the scan to stop; the window stays until the scan has ended.
    void requestStop();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window's close button mean "Cancel" too; only the scan's end closes it.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* cancelButton_ = nullptr;
    std::atomic<bool>& stopFlag_;
    bool finishing_ = false;
};
