// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window: the six settings without a control in the main window, and the about
// page. Every control writes its setting the moment it changes and shows the setting whenever
// it changes elsewhere; "Ok" only hides the window. Created once by the main window after the
// configuration is loaded.
//
// Threads: UI thread only.
#pragma once

#include <QDialog>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class SettingsModel;
class Shell;
enum class SettingKey;

// " (x64)", " (x86)" or the name of another processor architecture the program was built for.
QString architectureText();

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    // settings: what the controls show and write, and shell: what opens the web site and the
    // mail address, both outliving the window; versionText is the program version the main
    // window keeps ("3.3.0.0").
    SettingsWindow(SettingsModel& settings, Shell& shell, QWidget* mainWindow,
                   const QString& versionText);

    // The main window's "Settings" command: opens the window (or brings it to the front),
    // always on the "General" page.
    void showOnGeneralPage();

private slots:
    void pageChanged(QTreeWidgetItem* current);
    // Shows a setting's value in its control, if the window has one for it.
    void showSetting(SettingKey key);
    void onOpenFolderToggled(bool checked);
    void onRecurseToggled(bool checked);
    void onCheckUpdatesToggled(bool checked);
    void onPriorityChosen(int index);
    void onThreadsChanged(int value);
    void onOverwriteChosen(int tag);
    void websiteClicked();
    void supportEmailClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    // Shows the settings in the controls; lowers the thread count to what the machine has.
    void fillFromSettings();
    QWidget* buildGeneralPage();
    QWidget* buildPerformancePage();
    QWidget* buildOverwritePage();
    QWidget* buildAboutPage();
    void centreOverMainWindow();

    SettingsModel& settings_;
    Shell& shell_;
    QString versionText_;
    QTreeWidget* pageTree_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QCheckBox* openFolderBox_ = nullptr;
    QCheckBox* recurseBox_ = nullptr;
    QCheckBox* checkUpdatesBox_ = nullptr;
    QComboBox* priorityBox_ = nullptr;
    QSpinBox* threadsSpin_ = nullptr;
    QButtonGroup* overwriteGroup_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QLabel* websiteLink_ = nullptr;
    QLabel* emailLink_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
