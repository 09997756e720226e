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
class DesktopNotifier;
class ThumbnailCache;
class ThumbnailPictures;
class FolderScanner;
class OptionsDialog;
class ProgressWindow;
class PropertiesWindow;
class SettingsWindow;
class TaskbarProgress;
class UpdateCheck;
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
    void createWaitWindow();       // main_window_adding.cpp
    void createPropertiesWindow(); // main_window_properties.cpp
    void createProgressWindow();   // main_window_convert.cpp
    void createOptionsDialogs();   // main_window.cpp

    // The conversion list, for the other parts of the program.
    ConversionListModel* files() const { return model_; }
    FileList& fileList();
    // The first selected entry in list order, 0 when none is selected.
    NodeId firstSelected() const;

    // With automation mode on: converts what the list holds, or ends the program with exit
    // code 1 at once (no close handlers, nothing saved) when it holds nothing.
    void applyAutomationRule();
    // Whether the automation rule ended the program (the close handlers then do nothing).
    bool terminatedByAutomation() const { return terminated_; }

    const QStringList& commandLine() const { return arguments_; }
    // The program's file version, shown in the caption and on the about page.
    const QString& versionText() const { return versionText_; }
    // Folders waiting to be scanned, in the order they came.
    const QStringList& queuedFolders() const { return queuedFolders_; }
    void queueFolders(const QStringList& folders) { queuedFolders_ += folders; }

    // The toolbar's buttons and the "Tools" menu entries, in their order.
    const QList<QAction*>& toolbarActions() const { return toolbarActions_; }
    const QList<QAction*>& toolsActions() const { return toolsActions_; }

    // Ends the program with an exit code without closing the window; tests replace it.
    void setTerminateHandler(std::function<void(int)> handler) {
        terminateApplication_ = std::move(handler);
    }

    // The pictures of the list's files, made when first asked for (shared by the list and the
    // properties window).
    ThumbnailPictures* pictures();

public slots:
    // Thumbnails in the conversion list in place of the file icons.
    void showThumbnails(bool on);
    // List commands (main_window.cpp).
    void deleteSelected();
    void clearList();
    void exitProgram();
    // Output format (main_window.cpp): the options of the chosen format.
    void showFormatOptions();
    // Adding (main_window_adding.cpp).
    void addFiles();
    void addFolder();
    void showProperties(); // main_window_properties.cpp
    // Settings, help, updates (main_window_settings.cpp).
    void showSettings();
    void showHelpContents();
    void checkForUpdates();
    // Conversion (main_window_convert.cpp).
    void convertChecked();
    // The two check boxes below the list, after a click (tests call them after setChecked).
    void onKeepStructureClicked();
    void onSameFolderClicked();
    void chooseOutputFolder();
    void openOutputFolder();

private slots:
    void onSelectionChanged(); // main_window.cpp
    void onFormatChanged(int index);
    void onWorkerEnded(); // main_window_convert.cpp

public:
    // Adding (main_window_adding.cpp): whether the reader registry accepts a file name.
    bool isSupportedFile(const QString& fileName) const;
    // Adds one file to the pending entries and the list.
    void addFile(const QString& fileName);
    // Adds a few files at once (addFile); queues many for scanQueuedFolders' scan thread.
    void addFilesOrQueue(const QStringList& fileNames);
    // Scans the queued files and folders, or applies the automation rule when there are none.
    void scanQueuedFolders();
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

    void initialize();
    void onFirstShow();
    bool mayClose();
    void shutDown();
    void onHeaderClicked(int column);

    // Steps of initialize that belong to other areas, in the order they run.
    void createTaskbarProgress(); // main_window_convert.cpp
    void fillFormatBox();         // main_window.cpp
    void selectStoredFormat();    // main_window.cpp
    void createPendingList();     // main_window_adding.cpp
    void setUpAddFilesDialog();   // main_window_adding.cpp
    void attachRunToList();       // main_window_convert.cpp
    void setUpUpdateCheck();      // main_window_settings.cpp
    void createSettingsWindow();  // main_window_settings.cpp
    void buildToolsMenu();        // main_window_settings.cpp
    void createFolderList();      // main_window_adding.cpp
    void applySameFolder();       // main_window.cpp
    // The caption's parts, from the program's version information.
    QString productName() const; // main_window_settings.cpp
    QString fileVersion() const; // main_window_settings.cpp
    // Step of onFirstShow: the update check at start-up.
    void startUpdateCheck(); // main_window_settings.cpp
    // Steps of shutDown that belong to other areas, in the order they run.
    void freeTaskbarProgress(); // main_window_convert.cpp
    void freeSettingsWindow();  // main_window_settings.cpp
    void detachRunFromList();   // main_window_convert.cpp
    void stopFolderScan();      // main_window_adding.cpp
    void freeUpdateCheck();     // main_window_settings.cpp
    void freePendingList();     // main_window_adding.cpp
    void clearJobQueue();       // main_window_convert.cpp

    // Controls; their object names are their member names without the underscore.
    QToolBar* toolBar_ = nullptr;
    ConversionListView* conversionList_ = nullptr;
    QLabel* formatLabel_ = nullptr;
    QComboBox* formatBox_ = nullptr;
    QPushButton* optionsButton_ = nullptr;
    QLabel* outputFolderLabel_ = nullptr;
    QLineEdit* outputFolderEdit_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QPushButton* openFolderButton_ = nullptr;
    QWidget* bottomStrip_ = nullptr;
    QCheckBox* keepStructureBox_ = nullptr;
    QCheckBox* sameFolderBox_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* actionMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* listMenu_ = nullptr;
    // Menu items (the toolbar's are in toolbarActions_).
    QAction* addFilesAction_ = nullptr;
    QAction* addFolderAction_ = nullptr;
    QAction* deleteSelectedAction_ = nullptr;
    QAction* clearAllAction_ = nullptr;
    QAction* propertiesAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* convertAction_ = nullptr;
    QAction* settingsAction_ = nullptr;
    QAction* helpContentsAction_ = nullptr;
    QAction* checkUpdatesAction_ = nullptr;
    QAction* listAddFileAction_ = nullptr;
    QAction* listRemoveAction_ = nullptr;
    QAction* listClearAction_ = nullptr;
    QAction* listPropertiesAction_ = nullptr;
    QAction* listConvertAction_ = nullptr;
    QAction* listHelpAction_ = nullptr;
    std::function<void(int)> terminateApplication_;
    QString versionText_;
    // Tells the desktop that a run has ended while the program was not in front.
    std::unique_ptr<DesktopNotifier> notifier_;
    ThumbnailCache* thumbnailCache_ = nullptr;
    ThumbnailPictures* pictures_ = nullptr;
    QAction* thumbnailsAction_ = nullptr;
    QStringList queuedFolders_;
    // Files waiting to be examined by the scan thread, before the folders.
    QStringList queuedFiles_;

    AppContext& context_;
    // What the window reads of the settings; it changes them through context_.settings().
    const Settings& settings_;
    ProcessState& state_;
    QStringList arguments_;
    QList<QAction*> toolbarActions_;
    // The options window of each format that has one (made by createOptionsDialogs).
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
    // Files and folders dropped on the window, in the order of the drop.
    void addDroppedPaths(const QStringList& paths);
    // Records made by the add routines and not yet handed to the list (owned here).
    const QList<FileEntry>& pendingEntries() const { return pending_; }

private:
    // Examines one file and appends its record to the pending entries when it is usable.
    void collectFile(const QString& fileName);
    // Moves the pending entries into the list, passing over paths already there.
    void movePendingToList();
    // End of a folder scan (also after a cancel or a failure), on the UI thread.
    void onScanFinished();
    // Hands a drop to addDroppedPaths from the event loop, once no operation is in progress.
    void dropLater(const QStringList& paths, int delayMs);
    QList<FileEntry> pending_;
    std::unique_ptr<FolderScanner> scanner_;
    WaitWindow* waitWindow_ = nullptr;
    // The running folder scan, null when none runs.
    QPointer<FolderScanThread> scanThread_;
    // The open dialog's filter, from the reader registry.
    QString addFilesFilter_;
    // (end of adding)

    // ---- file properties (main_window_properties.cpp) ----
    PropertiesWindow* propertiesWindow_ = nullptr;
    // (end of properties)

    // ---- settings window, help, update check (main_window_settings.cpp) ----
public:
    // The update check; also the source of the caption's product name and version. Null
    // after the close.
    UpdateCheck* updateCheck() const { return updateCheck_; }

private:
    UpdateCheck* updateCheck_ = nullptr;
    // Created hidden at start-up, shown by showSettings.
    SettingsWindow* settingsWindow_ = nullptr;
    // The "Tools" menu entries, in menu order.
    QList<QAction*> toolsActions_;
    // (end of settings)

    // ---- conversion (main_window_convert.cpp) ----
public:
    // The progress window, made once by createProgressWindow and reused for every run.
    ProgressWindow* progressWindow() const { return progressWindow_; }
    // The taskbar button's progress; null before creation and after the close.
    TaskbarProgress* taskbarProgress() const { return taskbar_; }

private:
    // Convert's refusal in automation mode: nothing will ever close the invisible window, so
    // the program ends with exit code 1 without saving.
    void endAutomationRefused();
    ProgressWindow* progressWindow_ = nullptr;
    TaskbarProgress* taskbar_ = nullptr;
    // (end of conversion)
};

// Creates every window of the program in their fixed order around a new main window.
MainWindow* createProgramWindows(AppContext& context, const QStringList& arguments);

// The program: instance marker, application, windows, message loop. Returns the exit code.
int runLumaport(int argc, char** argv);
