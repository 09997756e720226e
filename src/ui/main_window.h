// The program entry and the main window: toolbar, menus, the conversion list, the output
// controls, and the window's creation, first show and close.
//
// The window's handlers are grouped by the area they belong to, one source file each:
//   main_window.cpp             creation, show, close, list commands, output format box
//   main_window_adding.cpp      adding files and folders, file drop, folder scan, wait window
//   main_window_properties.cpp  the file properties window
//   main_window_settings.cpp    settings window, help, update check, Tools menu
//   main_window_convert.cpp     the Convert command, output folder controls, worker end
//
// Threads: UI thread only. Workers reach the window through blocking queued calls.
#pragma once

#include "core/list/file_list.h"
#include "core/writers/image_writer.h"

#include <QHash>
#include <QMainWindow>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class QWidget;
class AnchorPanel;
class AppContext;
class ConversionListModel;
class ConversionListView;
class FolderScanThread;
class FolderScanner;
class OptionsDialog;
class PropertiesWindow;
class TaskbarProgress;
struct ProcessState;
struct Settings;
class WaitWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // context: what the program shares, which must outlive the window; arguments: the
    // command-line arguments without the program name.
    explicit MainWindow(AppContext& context, const QStringList& arguments = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The program's windows besides this one, created by the entry in this order once the main
    // window exists, and owned by it. Each group is filled by the file that owns the window.
    void createWaitForm();       // main_window_adding.cpp
    void createPropertiesForm(); // main_window_properties.cpp
    void createProgressForm();   // main_window_convert.cpp
    void createEncoderForms();   // main_window.cpp

    // The conversion list, for the other parts of the program.
    ConversionListModel* files() const { return model_; }
    FileList& fileList();
    ConversionListView* filesView() const { return VST; }
    // The first selected entry in list order, 0 when none is selected.
    NodeId firstSelected() const;

    // With automation mode on: converts what the list holds, or ends the program with exit
    // code 1 at once (no close handlers, nothing saved) when it holds nothing.
    void automationRule();
    // Whether the automation rule ended the program (the close handlers then do nothing).
    bool terminatedByAutomation() const { return terminated_; }

    const QStringList& commandLine() const { return arguments_; }
    // The program's file version, shown in the caption and on the about page.
    QString versionText;
    // Folders waiting to be scanned.
    QStringList folderlist;
    // Files waiting to be examined by the scan thread, before the folders.
    QStringList filelist;

    // Controls, named as the tests and the other parts find them.
    QToolBar* ToolBar1 = nullptr;
    ConversionListView* VST = nullptr;
    QLabel* formatLabel = nullptr;
    QComboBox* formatbox = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* pathLabel = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* selectpath = nullptr;
    QPushButton* openfolder = nullptr;
    QWidget* bottomStrip = nullptr;
    QCheckBox* keepfolders = nullptr;
    QCheckBox* samefolder = nullptr;
    QMenu* File1 = nullptr;
    QMenu* Action1 = nullptr;
    QMenu* Tools1 = nullptr;
    QMenu* Help1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    // Menu items (the toolbar's are in toolbarActions()).
    QAction* AddFiles1 = nullptr;
    QAction* AddFolder1 = nullptr;
    QAction* DeleteSelected1 = nullptr;
    QAction* ClearAll1 = nullptr;
    QAction* FileProperties1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Convert1 = nullptr;
    QAction* Settings1 = nullptr;
    QAction* Contents1 = nullptr;
    QAction* Checkupdates1 = nullptr;
    QAction* AddFile2 = nullptr;
    QAction* RemoveFile1 = nullptr;
    QAction* ClearAll2 = nullptr;
    QAction* FileProperties2 = nullptr;
    QAction* Convert2 = nullptr;
    QAction* Help2 = nullptr;
    const QList<QAction*>& toolbarActions() const { return toolbarActions_; }

    // Ends the program with an exit code without closing the window; tests replace it.
    std::function<void(int)> terminateApplication;

public slots:
    // List commands (main_window.cpp). Delete stands for the "delete" command.
    void Delete();
    void Clear();
    void validatecheckbox();
    void Exit1Click();
    // Output format (main_window.cpp).
    void formatboxChange(int index);
    void Button3Click();
    // Adding (main_window_adding.cpp).
    void AddFiles();
    void AddFolder1Click();
    void FileProperties1Click(); // main_window_properties.cpp
    // Settings, help, updates (main_window_settings.cpp).
    void settingsbuttonClick();
    void Contents1Click();
    void Checkupdates1Click();
    // Conversion (main_window_convert.cpp).
    void Convert();
    void keepfoldersClick();
    void samefolderClick();
    void selectpathClick();
    void openfolderClick();
    void OnThread();

public:
    // Adding (main_window_adding.cpp): whether the reader registry accepts a file name.
    bool isSupportedFile(const QString& fileName) const;
    // Adds one file to the pending entries and the list.
    void addfile(const QString& fileName);
    // Adds a few files at once (addfile); queues many in filelist for processfolder's scan.
    void addFilesOrQueue(const QStringList& fileNames);
    // Scans the folders of folderlist, or applies the automation rule when it is empty.
    void processfolder();
    // Frees the records that the add routines made and not yet handed to the list.
    void clearPendingEntries();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Files dropped from the desktop (main_window_adding.cpp).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolbar();
    void buildClientArea();
    void placeStripBoxes();
    QAction* makeAction(const char* objectName, const QString& caption, int icon,
                        const QKeySequence& shortcut, void (MainWindow::*slot)());

    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void VSTHeaderClick(int column);

    // Steps of FormCreate that belong to other areas, in the order they run.
    void createTaskbarProgress(); // main_window_convert.cpp
    void fillFormatBox();         // main_window.cpp
    void selectStoredCodec();     // main_window.cpp
    void createPendingList();     // main_window_adding.cpp
    void setUpAddFilesDialog();   // main_window_adding.cpp
    void createLocks();           // main_window_convert.cpp
    void setUpUpdateCheck();      // main_window_settings.cpp
    void createSettingsWindow();  // main_window_settings.cpp
    void buildToolsMenu();        // main_window_settings.cpp
    void createFolderList();      // main_window_adding.cpp
    void applySamefolder();       // main_window.cpp
    // The caption's parts, from the program's version information.
    QString productName() const; // main_window_settings.cpp
    QString fileVersion() const; // main_window_settings.cpp
    // Step of FormShow: the update check at start-up.
    void startUpdateCheck(); // main_window_settings.cpp
    // Steps of FormClose that belong to other areas, in the order they run.
    void freeTaskbarProgress(); // main_window_convert.cpp
    void freeSettingsWindow();  // main_window_settings.cpp
    void freeLocks();           // main_window_convert.cpp
    void stopFolderScan();      // main_window_adding.cpp
    void freeUpdateCheck();     // main_window_settings.cpp
    void freePendingList();     // main_window_adding.cpp
    void freeJobQueue();        // main_window_convert.cpp

    AppContext& context_;
    Settings& settings_;
    ProcessState& state_;
    QStringList arguments_;
    QList<QAction*> toolbarActions_;
    // The options window of each format that has one (made by createEncoderForms).
    QHash<WriterClass, OptionsDialog*> optionsDialogs_;
    ConversionListModel* model_ = nullptr;
    AnchorPanel* client_ = nullptr;
    bool shownOnce_ = false;
    bool closed_ = false;
    bool terminated_ = false;
    // Each column sorts descending on its first click, then alternates on its own.
    std::array<bool, 4> sortToggle_{};
    int sortColumn_ = -1;

    // ---- adding files and folders (main_window_adding.cpp) ----
public:
    // Examines one file and appends its record to the pending entries when it is usable.
    void addfilethread(const QString& fileName);
    // Moves the pending entries into the list, passing over paths already there.
    void addfilefromthread();
    // Files and folders dropped on the window, in the order of the drop.
    void WMDropFiles(const QStringList& paths);
    // End of a folder scan (also after a cancel or a failure), on the UI thread.
    void onterminate();
    // Records made by the add routines and not yet handed to the list (owned here).
    const QList<FileEntry>& pendingEntries() const { return pending_; }
    WaitWindow* WaitForm = nullptr;
    // The running folder scan, null when none runs.
    QPointer<FolderScanThread> scanthread;
    // The open dialog's filter, from the reader registry.
    QString addFilesFilter;

private:
    // Hands a drop to WMDropFiles from the event loop, once no operation is in progress.
    void dropLater(const QStringList& paths, int delayMs);
    QList<FileEntry> pending_;
    std::unique_ptr<FolderScanner> scanner_;
    // (end of adding)

    // ---- file properties (main_window_properties.cpp) ----
    PropertiesWindow* propertiesWindow_ = nullptr;
    // (end of properties)

    // ---- settings window, help, update check (main_window_settings.cpp) ----
public:
    // The update check; also the source of the caption's product name and version.
    class UpdateCheck* VersionCheck1 = nullptr;
    // Created hidden at start-up, shown by settingsbuttonClick.
    class SettingsWindow* settingsform = nullptr;
    // The "Tools" menu entries, in menu order.
    QList<QAction*> toolsActions;

private:
    // (end of settings)

    // ---- conversion (main_window_convert.cpp) ----
public:
    // The progress window, made once by createProgressForm and reused for every run.
    class ProgressWindow* ProgressForm = nullptr;
    // The taskbar button's progress; null before creation and after the close.
    TaskbarProgress* taskbarProgress() const { return taskbar_; }

private:
    // Convert's refusal in automation mode: nothing will ever close the invisible window, so
    // the program ends with exit code 1 without saving.
    void endAutomationRefused();
    TaskbarProgress* taskbar_ = nullptr;
    // (end of conversion)
};

// Creates every window of the program in their fixed order around a new main window.
MainWindow* createProgramWindows(AppContext& context, const QStringList& arguments);

// The program: instance marker, application, windows, message loop. Returns the exit code.
int runLumaport(int argc, char** argv);
