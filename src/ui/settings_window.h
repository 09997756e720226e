// The settings window: the six settings without a control in the main window, and the about
// page. Every control writes its field of config the moment it changes; "Ok" only hides the
// window. Created once by the main window after the configuration is loaded.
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

// " (x64)", " (x86)" or the name of another processor architecture the program was built for.
QString architectureText();

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    // versionText is the program version the main window keeps ("3.3.0.0").
    explicit SettingsWindow(QWidget* mainWindow, const QString& versionText);

    // The main window's "Settings" command: opens the window (or brings it to the front),
    // always on the "General" page.
    void showOnGeneralPage();
    // The main window's "Convert files to the same folder" box was checked: the output folder
    // that would be opened is no longer one folder, so opening it is switched off.
    void uncheckOpenFolder();

private slots:
    void FormCreate();
    void pageChanged(QTreeWidgetItem* current);
    void openfolderClick(bool checked);
    void recurseClick(bool checked);
    void checkUpdatesClicked(bool checked);
    void threadpriorityChange(int index);
    void threadscountChange(int value);
    void overwritebuttonClick(int tag);
    void iceBtn1Click();
    void websiteClicked();
    void supportEmailClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    QWidget* buildGeneralPage();
    QWidget* buildPerformancePage();
    QWidget* buildOverwritePage();
    QWidget* buildAboutPage();
    void centreOverMainWindow();

    QString versionText_;
    QTreeWidget* NavTreeView1 = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QCheckBox* openfolder = nullptr;
    QCheckBox* recurse = nullptr;
    QCheckBox* Checkupdates = nullptr;
    QComboBox* threadpriority = nullptr;
    QSpinBox* threadscount = nullptr;
    QButtonGroup* overwriteGroup = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label17 = nullptr;
    QPushButton* Button1 = nullptr;
};
