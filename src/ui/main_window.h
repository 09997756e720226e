// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: toolbar, menus, the conversion list, the output controls, and the window's
// creation, first show and close. It owns the program's other windows and the file adder.
//
// Its handlers are grouped by the area they belong to, one source file each:
//   main_window.cpp             creation, show, close, list commands, output format, properties
//   main_window_settings.cpp    settings window, help, update check, Tools menu
//   main_window_convert.cpp     the Convert command, output folder controls, worker end
// Adding files and folders (dialogs, command line, drop, folder scan) is FileAdder's.
//
// Threads: UI thread only. Workers reach the window through blocking queued calls.
#pragma once

#include "core/list/file_list.h"
#include "core/writers/image_writer.h"

#include <QHash>
#include <QMainWindow>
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
class AnchorPanel;
class AppContext;
class ConversionListModel;
class ConversionListView;
class DesktopNotifier;
class FileAdder;
class OptionsDialog;
class ProgressWindow;
class PropertiesWindow;
class SettingsWindow;
class TaskbarProgress;
class ThumbnailCache;
class ThumbnailPictures;
class UpdateCheck;
class UpdatePrompt;
struct ProcessState;
struct Settings;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // context: what the program shares, which must outlive the window; arguments: the
    // command-line arguments without the program name. Makes the program's other windows too.
    explicit MainWindow(AppContext& context, const QStringList& arguments = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The conversion list, for the other parts of the program.
    ConversionListModel* files() const { return model_; }
    FileList& fileList();
    // The first selected entry in list order, 0 when none is selected.
    NodeId firstSelected() const;
    // Adding files and folders: dialogs, command line, drop, folder scan.
    FileAdder& adder() const { return *adder_; }

    // With automation mode on: converts what the list holds, or ends the program with exit
    // code 1 at once (no close handlers, nothing saved) when it holds nothing.
    void applyAutomationRule();
    // Whether the automation rule ended the program (the close handlers then do nothing).
    bool terminatedByAutomation() const { return terminated_; }
    // Ends the program with an exit code without closing the window; tests replace it.
    void setTerminateHandler(std::function<void(int)> handler) {
        terminateApplication_ = std::move(handler);
    }

    // SIGINT or SIGTERM in automation mode: a scan stops, a run stops as after "Cancel" and
    // its helpers end at once (their staged files removed); the run's summary is written and
    // the program ends as after any run. Before a run, the program ends without one.
    void stopBySignal();

    const QStringList& commandLine() const { return arguments_; }
    // The program's file version, shown in the caption and on the about page.
    const QString& versionText() const { return versionText_; }
    // The toolbar's buttons and the "Tools" menu entries, in their order.
    const QList<QAction*>& toolbarActions() const { return toolbarActions_; }
    const QList<QAction*>& toolsActions() const { return toolsActions_; }
    // The pictures of the list's files, made when first asked for (shared by the list and the
    // properties window).
    ThumbnailPictures* pictures();

    // The update check, also the source of the caption's product name and version, and the
    // boxes of its answers. Null after the close.
    UpdateCheck* updateCheck() const { return updateCheck_.get(); }
    UpdatePrompt* updatePrompt() const { return updatePrompt_; }
    // The progress window, reused for every run.
    ProgressWindow* progressWindow() const { return progressWindow_; }
    // The taskbar button's progress; null after the close.
    TaskbarProgress* taskbarProgress() const { return taskbar_.get(); }

public slots:
    // Thumbnails in the conversion list in place of the file icons.
    void showThumbnails(bool on);
    // List commands.
    void deleteSelected();
    void clearList();
    void exitProgram();
    // Output format: the options of the chosen format.
    void showFormatOptions();
    // Photos to share: size, metadata and colours of every format's outputs.
    void showShareOptions();
    // Adding (FileAdder's).
    void addFiles();
    void addFolder();
    void showProperties();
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
    void onSelectionChanged();
    void onFormatChanged(int index);
    void onWorkerEnded(); // main_window_convert.cpp

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Files dropped from the desktop go to the adder.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Building the window.
    void buildActions();
    void buildMenus();
    void buildToolsMenu(); // main_window_settings.cpp
    void buildToolbar();
    void buildClientArea();
    void placeStripBoxes();
    // The line that says which choices of photos to share differ from the defaults; hidden
    // when none does.
    void showShareSummary();
    QAction* makeAction(const char* objectName, const QString& caption, int icon,
                        const QKeySequence& shortcut, void (MainWindow::*slot)());
    // The program's state and the stored settings applied to the built window.
    void initialize();
    void fillFormatBox();
    void selectStoredFormat();
    void applySameFolder();
    void applyStoredGeometry();
    // The program's other windows, in their fixed order.
    void createDialogs();

    // First show and close.
    void onFirstShow();
    void startUpdateCheck(); // main_window_settings.cpp
    bool mayClose();
    // The close, in this order: taskbar, settings saved, settings window freed, run detached
    // from the list, scan stopped, update check waited for, job queue emptied.
    void shutDown();
    void saveWindowGeometry();
    // The taskbar progress goes at the close (and with a window that goes unclosed).
    void endTaskbarProgress(); // main_window_convert.cpp
    // The run's list, its questions and its requests joined to this window, and let go at the
    // close (main_window_convert.cpp).
    void joinRun();
    void leaveRun();
    void onHeaderClicked(int column);

    // Convert's refusal in automation mode: nothing will ever close the invisible window, so
    // the program ends with exit code 1 without saving.
    void endAutomationRefused(); // main_window_convert.cpp
    // Automation mode, ending before a run: one line on standard error for each file that
    // could not be added.
    void writeRefusedFiles();

    AppContext& context_;
    // What the window reads of the settings; it changes them through context_.settings().
    const Settings& settings_;
    ProcessState& state_;
    const QStringList arguments_;
    std::function<void(int)> terminateApplication_;
    QString versionText_;

    // Controls; their object names are their member names without the underscore.
    QToolBar* toolBar_ = nullptr;
    AnchorPanel* client_ = nullptr;
    ConversionListView* conversionList_ = nullptr;
    ConversionListModel* model_ = nullptr;
    QLabel* formatLabel_ = nullptr;
    QComboBox* formatBox_ = nullptr;
    QPushButton* optionsButton_ = nullptr;
    QPushButton* shareButton_ = nullptr;
    QLabel* shareSummaryLabel_ = nullptr; // below the list, above the format box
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
    // Menu items (the toolbar's are in toolbarActions_, the Tools menu's in toolsActions_).
    QAction* addFilesAction_ = nullptr;
    QAction* addFolderAction_ = nullptr;
    QAction* deleteSelectedAction_ = nullptr;
    QAction* clearAllAction_ = nullptr;
    QAction* propertiesAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* convertAction_ = nullptr;
    QAction* settingsAction_ = nullptr;
    QAction* shareAction_ = nullptr;
    QAction* helpContentsAction_ = nullptr;
    QAction* checkUpdatesAction_ = nullptr;
    QAction* listAddFileAction_ = nullptr;
    QAction* listRemoveAction_ = nullptr;
    QAction* listClearAction_ = nullptr;
    QAction* listPropertiesAction_ = nullptr;
    QAction* listConvertAction_ = nullptr;
    QAction* listHelpAction_ = nullptr;
    QAction* thumbnailsAction_ = nullptr;
    QList<QAction*> toolbarActions_;
    QList<QAction*> toolsActions_;

    // Parts and windows, children of this window unless held here.
    std::unique_ptr<TaskbarProgress> taskbar_;
    // Tells the desktop that a run has ended while the program was not in front.
    std::unique_ptr<DesktopNotifier> notifier_;
    std::unique_ptr<UpdateCheck> updateCheck_;
    UpdatePrompt* updatePrompt_ = nullptr; // a child of the update check
    FileAdder* adder_ = nullptr;
    // Made hidden, shown by showSettings, freed by the close.
    SettingsWindow* settingsWindow_ = nullptr;
    PropertiesWindow* propertiesWindow_ = nullptr;
    ProgressWindow* progressWindow_ = nullptr;
    // The options window of each format that has one.
    QHash<WriterClass, OptionsDialog*> optionsDialogs_;
    OptionsDialog* shareDialog_ = nullptr;
    ThumbnailCache* thumbnailCache_ = nullptr;
    ThumbnailPictures* pictures_ = nullptr;

    bool shownOnce_ = false;
    bool closed_ = false;
    bool terminated_ = false;
    bool stopSignalled_ = false; // stopBySignal ran
    // Each column sorts descending on its first click, then alternates on its own.
    std::array<bool, 4> sortToggle_{};
    int sortColumn_ = -1;
};
