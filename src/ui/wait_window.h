// The wait window shown while a folder is scanned: an endless progress bar and "Cancel".
//
// Threads: UI thread only. Cancel sets the scan stop flag, which the scanning thread reads.
#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;

class WaitWindow : public QDialog {
    Q_OBJECT
public:
    explicit WaitWindow(QWidget* parent = nullptr);

    // Closes the window once the scan has ended.
    void finish();

    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;

public slots:
    // "Cancel": asks the scan to stop; the window stays until the scan has ended.
    void buttonClicked();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window's close button mean "Cancel" too; only the scan's end closes it.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool finishing_ = false;
};
