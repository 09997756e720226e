// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include "platform/desktop_notifier.h"
#include "ui/text_fit.h"
#include "ui/thumbnail_pictures.h"
#include "ui/translations.h"

#include "core/app/app_context.h"
#include "core/conversion/conversion_run.h"
#include "core/settings/settings_model.h"
#include "core/settings/share_summary.h"
#include "core/update/update_check.h"
#include "core/writers/writer_registry.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/taskbar_progress.h"
#include "ui/anchor_panel.h"
#include "ui/automation_start.h"
#include "ui/avif_options_dialog.h"
#include "ui/conversion_list_model.h"
#include "ui/conversion_list_view.h"
#include "ui/file_adder.h"
#include "ui/format_box.h"
#include "ui/icons/icons.h"
#include "ui/jpeg_options_dialog.h"
#include "ui/png_options_dialog.h"
#include "ui/progress_window.h"
#include "ui/properties_window.h"
#include "ui/settings_window.h"
#include "ui/share_options_dialog.h"
#include "ui/update_prompt.h"
#include "ui/webp_options_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// "lumaport.startup": when the window is shown (a debug message, off by default; the start-up
// benchmark waits for it).
Q_LOGGING_CATEGORY(lcStartup, "lumaport.startup", QtWarningMsg)

namespace {
// The client area below the toolbar, as designed.
constexpr int kDesignWidth = 657;
// The design height of 447 includes the toolbar; the panel gets the remaining 447 - 50 = 397.
constexpr int kToolbarHeight = 50;
constexpr int kDesignClientHeight = 447 - kToolbarHeight;
// The two minimums apply to the whole window, menu bar and toolbar included, unlike the design
// sizes above.
constexpr int kMinWidth = 575;
constexpr int kMinHeight = 275;
constexpr int kToolButtonWidth = 57;
constexpr int kLargeIcon = 30;
constexpr int kSmallIcon = 18;

// Design rectangles are given in the whole client area; the panel starts below the toolbar.
QRect below(int x, int y, int w, int h) {
    // A label designed at y 356 lands at 356 - 50 = 306 in the panel.
    return QRect(x, y - kToolbarHeight, w, h);
}
} // namespace

// The order of the steps matters: the menus take actions that must exist, initialize fills
// controls that buildClientArea made, and createDialogs passes on the model, the list view and the
// taskbar object. The methods below read settings_ right after load() and edit() without fetching
// it again, so they rely on it following the model's record.
MainWindow::MainWindow(AppContext& context, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), context_(context), settings_(context.settings().values()),
      state_(context.state()), arguments_(arguments) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("mainWindow"));
    // The automation run ends the program through this member. The code given here only ends the
    // event loop; main returns state_.exitCode, so callers set that too.
    terminateApplication_ = [](int code) { QCoreApplication::exit(code); };
    buildActions();
    buildMenus();
    buildToolbar();
    buildClientArea();
    initialize();
    createDialogs();
}

// Serves both a window that was closed, where shutDown has already set adder_ to null and the
// delete does nothing, and one destroyed without a close.
MainWindow::~MainWindow() {
    // Deliberately no saving here: the configuration is written by the close handler only,
    // so an end that bypasses it (the automation exit) leaves the store as it was.
    endTaskbarProgress(); // when the window goes without being closed
    delete adder_;        // stops a running scan, which fills the adder's pending entries
    adder_ = nullptr;
    // The close is refused while workers run, so none can still reach the list.
    context_.conversionRun().setList(nullptr);
}

FileList& MainWindow::fileList() {
    return *model_;
}

// Returns 0 when nothing is selected, which callers must test before they use the node.
NodeId MainWindow::firstSelected() const {
    const QList<int> rows = conversionList_->selectedPositions();
    return rows.isEmpty() ? 0 : model_->nodeAt(rows.first());
}

// ---- building the window ----

QAction* MainWindow::makeAction(const char* objectName, const QString& caption, int icon,
                                const QKeySequence& shortcut, void (MainWindow::*slot)()) {
    // The window owns the action. A negative icon, an empty shortcut or a null slot leaves that
    // part of the action unset.
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(objectName));
    if (icon >= 0)
        a->setIcon(iconByIndex(icon, kSmallIcon));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    if (slot)
        connect(a, &QAction::triggered, this, slot);
    return a;
}

// Makes the actions of the menu bar and of the list's context menu. They are separate objects even
// where caption and slot agree, because the keys of the second set are confined at the end. The
// toolbar makes its own actions later, without keys.
void MainWindow::buildActions() {
    // File menu
    addFilesAction_ = makeAction("addFilesAction", tr("Add Files..."), IconAddPhoto,
                                 QKeySequence(Qt::CTRL | Qt::Key_A), &MainWindow::addFiles);
    addFolderAction_ = makeAction("addFolderAction", tr("Add Folder"), IconAddFolder,
                                  QKeySequence(Qt::CTRL | Qt::Key_F), &MainWindow::addFolder);
    deleteSelectedAction_ = makeAction("deleteSelectedAction", tr("Delete Selected"), IconRemove,
                                       QKeySequence(Qt::Key_Delete), &MainWindow::deleteSelected);
    clearAllAction_ =
        makeAction("clearAllAction", tr("Clear All"), IconClear, {}, &MainWindow::clearList);
    propertiesAction_ = makeAction("propertiesAction", tr("File Properties"), IconProperties,
                                   QKeySequence(Qt::CTRL | Qt::Key_P), &MainWindow::showProperties);
    exitAction_ = makeAction("exitAction", tr("Exit"), -1, QKeySequence(Qt::ALT | Qt::Key_F4),
                             &MainWindow::exitProgram);
    // The desktop's own keys as well (Open, Quit); the menus show the program's own first.
    addFilesAction_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_O)});
    exitAction_->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    // Action menu
    convertAction_ = makeAction("convertAction", tr("Convert"), IconConvert,
                                QKeySequence(Qt::Key_F5), &MainWindow::convertChecked);
    settingsAction_ = makeAction("settingsAction", tr("Settings"), IconSettings,
                                 QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::showSettings);
    shareAction_ =
        makeAction("shareAction", tr("Photos to share..."), -1, {}, &MainWindow::showShareOptions);
    shareAction_->setToolTip(tr("Size, metadata and colours of the converted photos"));
    // Help menu
    helpContentsAction_ = makeAction("helpContentsAction", tr("Contents"), IconHelp,
                                     QKeySequence(Qt::Key_F1), &MainWindow::showHelpContents);
    checkUpdatesAction_ = makeAction("checkUpdatesAction", tr("Check for updates..."), IconUpdate,
                                     {}, &MainWindow::checkForUpdates);
    // The list's context menu: its shortcuts are shown, the menu bar's items carry them out.
    listAddFileAction_ = makeAction("listAddFileAction", tr("Add File..."), IconAddPhoto,
                                    QKeySequence(Qt::CTRL | Qt::Key_A), &MainWindow::addFiles);
    listRemoveAction_ = makeAction("listRemoveAction", tr("Remove File..."), IconRemove,
                                   QKeySequence(Qt::Key_Delete), &MainWindow::deleteSelected);
    listClearAction_ =
        makeAction("listClearAction", tr("Clear All"), IconClear, {}, &MainWindow::clearList);
    listPropertiesAction_ =
        makeAction("listPropertiesAction", tr("File Properties"), IconProperties,
                   QKeySequence(Qt::CTRL | Qt::Key_P), &MainWindow::showProperties);
    listConvertAction_ = makeAction("listConvertAction", tr("Convert"), IconConvert,
                                    QKeySequence(Qt::Key_F5), &MainWindow::convertChecked);
    listHelpAction_ = makeAction("listHelpAction", tr("Help"), IconHelp, QKeySequence(Qt::Key_F1),
                                 &MainWindow::showHelpContents);
    // Two actions with the same key in one window are ambiguous to Qt, which then triggers
    // neither. The narrower context keeps these out of the way of the menu bar's actions.
    // listClearAction_ is left out because it has no key.
    for (QAction* a : {listAddFileAction_, listRemoveAction_, listPropertiesAction_,
                       listConvertAction_, listHelpAction_})
        a->setShortcutContext(Qt::WidgetShortcut);
}

// Needs the actions from buildActions. The list's menu is made here too but is not part of the
// menu bar; the handler in buildClientArea pops it up over the list.
void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    fileMenu_ = bar->addMenu(tr("&File"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    fileMenu_->addActions(
        {addFilesAction_, addFolderAction_, deleteSelectedAction_, clearAllAction_});
    fileMenu_->addSeparator();
    fileMenu_->addAction(propertiesAction_);
    fileMenu_->addSeparator();
    fileMenu_->addAction(exitAction_);

    actionMenu_ = bar->addMenu(tr("&Action"));
    actionMenu_->setObjectName(QStringLiteral("actionMenu"));
    actionMenu_->addAction(convertAction_);
    actionMenu_->addSeparator();
    actionMenu_->addAction(settingsAction_);
    actionMenu_->addAction(shareAction_);

    toolsMenu_ = bar->addMenu(tr("&Tools"));
    toolsMenu_->setObjectName(QStringLiteral("toolsMenu"));

    helpMenu_ = bar->addMenu(tr("&Help"));
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    helpMenu_->addAction(helpContentsAction_);
    helpMenu_->addSeparator();
    helpMenu_->addAction(checkUpdatesAction_);

    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("listMenu"));
    listMenu_->addActions(
        {listAddFileAction_, listRemoveAction_, listClearAction_, listPropertiesAction_});
    listMenu_->addSeparator();
    listMenu_->addActions({listConvertAction_, listHelpAction_});

    // Qt menus do not show tooltips unless told to; without this the tip set on shareAction_ would
    // stay unseen in the menu.
    for (QMenu* m : {fileMenu_, actionMenu_, toolsMenu_, helpMenu_, listMenu_})
        m->setToolTipsVisible(true);
    // Comes last because toolsMenu_ has only just been created, with nothing in it.
    buildToolsMenu();
}

void MainWindow::buildToolbar() {
    toolBar_ = new QToolBar(QStringLiteral("Toolbar"), this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    // The layout below counts on a toolbar at the top, so it can be neither dragged to another
    // edge nor torn off.
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(kLargeIcon, kLargeIcon));
    // Keeps a right click from reaching the main window, whose standard menu would let the user
    // hide the toolbar.
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolBar_);

    struct Button {
        const char* name;
        const char* caption;
        int icon;
        const char* hint;
        void (MainWindow::*slot)();
    };
    // QT_TR_NOOP only marks the texts for the translation tools; the lookup is done by tr() in the
    // loop below. The table keeps the source texts, which are the keys of that lookup, so a
    // changed text needs its translations updated.
    const Button buttons[] = {
        {"addPhotoTool", QT_TR_NOOP("Add photo"), IconAddPhoto,
         QT_TR_NOOP("Add images  to the conversion list"), &MainWindow::addFiles},
        {"addFolderTool", QT_TR_NOOP("Add folder"), IconAddFolder,
         QT_TR_NOOP("Add files from folder to the list"), &MainWindow::addFolder},
        {"removeTool", QT_TR_NOOP("Remove"), IconRemove,
         QT_TR_NOOP("Remove selected files from the list"), &MainWindow::deleteSelected},
        {"clearTool", QT_TR_NOOP("Clear"), IconClear, QT_TR_NOOP("Clear conversion list"),
         &MainWindow::clearList},
        {"convertTool", QT_TR_NOOP("Convert"), IconConvert, QT_TR_NOOP("Convert marked files"),
         &MainWindow::convertChecked},
        {"settingsTool", QT_TR_NOOP("Settings"), IconSettings, QT_TR_NOOP("Open Settings window"),
         &MainWindow::showSettings},
        {"helpTool", QT_TR_NOOP("Help"), IconHelp, QT_TR_NOOP("Open Help file"),
         &MainWindow::showHelpContents},
    };
    for (const Button& b : buttons) {
        // The icon is left out here because makeAction draws at kSmallIcon, 18, while the toolbar
        // needs 30; the next line sets it.
        QAction* a = makeAction(b.name, tr(b.caption), -1, {}, b.slot);
        a->setIcon(iconByIndex(b.icon, kLargeIcon));
        a->setToolTip(tr(b.hint));
        a->setStatusTip(tr(b.hint));
        toolBar_->addAction(a);
        // The toolbar creates the button when the action is added, so it can be looked up only
        // after addAction.
        if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(a))) {
            button->setObjectName(QString::fromLatin1(b.name) + QStringLiteral("Button"));
            button->setMinimumWidth(kToolButtonWidth);
            button->setAutoRaise(true);
        }
        toolbarActions_.append(a);
    }
}

// Creates the cache and the picture source at the first call and returns the same source
// afterwards, so the list and the properties window share one. The picture source refers to the
// cache, which is therefore made first; both have the window as parent.
ThumbnailPictures* MainWindow::pictures() {
    if (!pictures_) {
        thumbnailCache_ = new ThumbnailCache(context_.heif(), 256, this);
        pictures_ = new ThumbnailPictures(*thumbnailCache_, this);
    }
    return pictures_;
}

// Called by the action's toggled signal and by initialize. When the action's mark differs,
// setChecked emits toggled and enters this function a second time; the mark agrees by then, so the
// inner call goes no deeper.
void MainWindow::showThumbnails(bool on) {
    const QSize box(48, 48);
    model_->showThumbnails(on ? pictures() : nullptr, box, devicePixelRatioF());
    conversionList_->setPictureSize(on ? box : QSize());
    if (thumbnailsAction_->isChecked() != on)
        thumbnailsAction_->setChecked(on);
    // Edits the record only on a real change: when initialize restores a stored true, both sides
    // agree already and nothing is written.
    if (settings_.thumbnails != on)
        context_.settings().edit([on](Settings& s) { s.thumbnails = on; });
}

void MainWindow::buildClientArea() {
    client_ = new AnchorPanel(QSize(kDesignWidth, kDesignClientHeight), this);
    client_->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(client_);

    model_ = new ConversionListModel(this);
    model_->setObjectName(QStringLiteral("filesModel"));
    conversionList_ = new ConversionListView;
    conversionList_->setObjectName(QStringLiteral("conversionList"));
    conversionList_->setAccessibleName(tr("Conversion list"));
    // Must precede the connection to selectionModel() below, since a Qt view has no selection
    // model until it is given a model.
    conversionList_->setFilesModel(model_);
    // The list and, under it when there is something to say, the line of the choices of photos
    // to share: the list gives up the line's height only while it is shown.
    auto* listArea = new QWidget;
    listArea->setObjectName(QStringLiteral("listArea"));
    auto* listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // The stretch of 1 gives the list all height that the label does not ask for; a hidden label
    // takes none.
    listLayout->addWidget(conversionList_, 1);
    shareSummaryLabel_ = new QLabel;
    shareSummaryLabel_->setObjectName(QStringLiteral("shareSummaryLabel"));
    shareSummaryLabel_->setContentsMargins(8, 4, 8, 0);
    shareSummaryLabel_->setToolTip(tr("The choices of \"Photos to share...\" that differ from "
                                      "the defaults"));
    shareSummaryLabel_->hide();
    listLayout->addWidget(shareSummaryLabel_);
    client_->place(listArea, below(0, 50, 657, 290),
                   AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);
    connect(conversionList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::onSelectionChanged);
    connect(conversionList_->filesHeader(), &ConversionListHeader::headerClicked, this,
            &MainWindow::onHeaderClicked);
    // For a scrolling view the position arrives in the coordinates of the viewport, not of the
    // whole widget, so it is mapped from there. Mapped from the view itself, the menu would be off
    // by the height of the header.
    connect(conversionList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        listMenu_->popup(conversionList_->viewport()->mapToGlobal(pos));
    });
    connect(conversionList_, &ConversionListView::entryDoubleClicked, this,
            &MainWindow::showProperties);
    // Pictures of the photos in place of the file icons: from the header's menu, or Ctrl+T.
    thumbnailsAction_ = new QAction(tr("Show Thumbnails"), this);
    thumbnailsAction_->setObjectName(QStringLiteral("thumbnailsAction"));
    thumbnailsAction_->setCheckable(true);
    thumbnailsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    addAction(thumbnailsAction_);
    connect(thumbnailsAction_, &QAction::toggled, this, &MainWindow::showThumbnails);
    QHeaderView* header = conversionList_->header();
    header->setContextMenuPolicy(Qt::ActionsContextMenu);
    header->addAction(thumbnailsAction_);

    formatLabel_ = new QLabel(tr("Output Format:"));
    formatLabel_->setObjectName(QStringLiteral("formatLabel"));
    client_->place(formatLabel_, below(8, 356, 100, 17), AnchorLeft | AnchorBottom);
    formatBox_ = new FormatBox;
    formatBox_->setObjectName(QStringLiteral("formatBox"));
    formatBox_->setAccessibleName(tr("Output Format:"));
    // Narrower than designed, to leave room for the button of photos to share beside the
    // format's own options.
    client_->place(formatBox_, below(112, 353, 230, 22), AnchorLeft | AnchorRight | AnchorBottom);
    // The activated signal comes from a choice by the user, not from setCurrentIndex. Selecting
    // the stored format at start therefore does not write it back to the settings.
    connect(formatBox_, &QComboBox::activated, this, &MainWindow::onFormatChanged);
    shareButton_ = new QPushButton(tr("Photos to share..."));
    shareButton_->setObjectName(QStringLiteral("shareButton"));
    shareButton_->setToolTip(tr("Size, metadata and colours of the converted photos"));
    client_->place(shareButton_, below(348, 351, 139, 25), AnchorRight | AnchorBottom);
    connect(shareButton_, &QPushButton::clicked, this, &MainWindow::showShareOptions);
    optionsButton_ = new QPushButton(tr("Encoder options..."));
    optionsButton_->setObjectName(QStringLiteral("optionsButton"));
    optionsButton_->setToolTip(tr("Open Settings window for selected encoder"));
    client_->place(optionsButton_, below(493, 351, 156, 25), AnchorRight | AnchorBottom);
    connect(optionsButton_, &QPushButton::clicked, this, &MainWindow::showFormatOptions);

    outputFolderLabel_ = new QLabel(tr("Output Folder:"));
    outputFolderLabel_->setObjectName(QStringLiteral("outputFolderLabel"));
    client_->place(outputFolderLabel_, below(8, 389, 100, 17), AnchorLeft | AnchorBottom);
    outputFolderEdit_ = new QLineEdit;
    outputFolderEdit_->setObjectName(QStringLiteral("outputFolderEdit"));
    outputFolderEdit_->setAccessibleName(tr("Output Folder:"));
    client_->place(outputFolderEdit_, below(112, 385, 375, 21),
                   AnchorLeft | AnchorRight | AnchorBottom);
    browseButton_ = new QPushButton(tr("Browse..."));
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    client_->place(browseButton_, below(493, 383, 75, 25), AnchorRight | AnchorBottom);
    connect(browseButton_, &QPushButton::clicked, this, &MainWindow::chooseOutputFolder);
    openFolderButton_ = new QPushButton(tr("Open Folder"));
    openFolderButton_->setObjectName(QStringLiteral("openFolderButton"));
    client_->place(openFolderButton_, below(574, 383, 75, 25), AnchorRight | AnchorBottom);
    connect(openFolderButton_, &QPushButton::clicked, this, &MainWindow::openOutputFolder);

    bottomStrip_ = new QWidget;
    bottomStrip_->setObjectName(QStringLiteral("bottomStrip"));
    // A plain child widget shows its parent's background unless it is told to fill its own;
    // without this the palette set below would have no effect.
    bottomStrip_->setAutoFillBackground(true);
    QPalette strip = bottomStrip_->palette();
    // The strip takes the Base colour, the one behind lists and text fields, from the current
    // theme rather than a fixed colour.
    strip.setColor(QPalette::Window, strip.color(QPalette::Base));
    bottomStrip_->setPalette(strip);
    client_->place(bottomStrip_, below(0, 417, 657, 30), AnchorLeft | AnchorRight | AnchorBottom);
    keepStructureBox_ = new QCheckBox(tr("Keep the original directory structure"), bottomStrip_);
    keepStructureBox_->setObjectName(QStringLiteral("keepStructureBox"));
    // The clicked signal, unlike toggled, is not emitted by setChecked. Setting the two boxes from
    // the stored values in initialize therefore does not run their handlers.
    connect(keepStructureBox_, &QCheckBox::clicked, this, &MainWindow::onKeepStructureClicked);
    sameFolderBox_ =
        new QCheckBox(tr("Convert files to the same folder as original file"), bottomStrip_);
    sameFolderBox_->setObjectName(QStringLiteral("sameFolderBox"));
    connect(sameFolderBox_, &QCheckBox::clicked, this, &MainWindow::onSameFolderClicked);
    placeStripBoxes();

    setAcceptDrops(true);
}

// Captions that need no more than 201 and 241 keep the design: 112 + 201 + 23 + 241 = 577 is
// within 657 - 8 = 649, so the boxes start at 112 and 336. Captions of 250 and 300 would need 112
// + 250 + 23 + 300 = 685, so the first box moves to 8 and the second to 8 + 250 + 23 = 281.
void MainWindow::placeStripBoxes() {
    // Designed at 112 and 336 for a narrow system font; with a wider one the two captions
    // would be cut, so they move left and apart as far as their text needs.
    const int keepWidth = qMax(201, keepStructureBox_->sizeHint().width());
    const int sameWidth = qMax(241, sameFolderBox_->sizeHint().width());
    constexpr int gap = 23;
    const int left = 112 + keepWidth + gap + sameWidth <= kDesignWidth - 8 ? 112 : 8;
    const int height = qMax(17, keepStructureBox_->sizeHint().height());
    // Centres the boxes in the strip's height of 30: boxes 17 high start at 13 / 2 = 6.
    const int top = (30 - height) / 2;
    keepStructureBox_->setGeometry(left, top, keepWidth, height);
    sameFolderBox_->setGeometry(qMax(left == 112 ? 336 : 0, left + keepWidth + gap), top, sameWidth,
                                height);
}

// ---- creation ----

void MainWindow::initialize() {
    // Asking a Qt widget for its winId creates the native window if there is none yet, so a
    // function is handed over instead of the id itself.
    taskbar_ = std::make_unique<TaskbarProgress>([this] { return quintptr(winId()); });
    state_.automationMode = false;
    // Filled before the stored format is selected, which is measured against the number of
    // entries.
    fillFormatBox();
    state_.operationInProgress = false;
    joinRun();
    state_.conversionCancelRequested = false;
    // The prompt is built on the check, and the version and product name for the title come from
    // it as well, so the check is made first.
    updateCheck_ = std::make_unique<UpdateCheck>(lumaportUpdateOptions());
    updatePrompt_ = new UpdatePrompt(*updateCheck_, context_, this);

    versionText_ = updateCheck_->fileVersion();
    setWindowTitle(updateCheck_->productName() + u' ' + versionText_);
    // A store that cannot be used, or a value that was replaced, is said where a script or a
    // terminal reads it.
    for (const QString& warning : context_.settings().load())
        writeErrorLine(warning);
    // From here on the steps read settings_, so they have to follow the load() above.
    applyStoredGeometry();
    outputFolderEdit_->setText(settings_.output);
    // The list shows pictures again when it showed them at the last close.
    if (settings_.thumbnails)
        showThumbnails(true);

    selectStoredFormat();
    // A child of the main window, so that it stays on top of it and other parts find it.
    settingsWindow_ = new SettingsWindow(context_.settings(), context_.shell(), this, versionText_);

    keepStructureBox_->setChecked(settings_.keepfolder);
    sameFolderBox_->setChecked(settings_.samefolder);
    // Comes after both boxes were set, because converting to the same folder overrides a stored
    // keepfolder: the other box is unticked and disabled.
    if (sameFolderBox_->isChecked())
        applySameFolder();
    // As many rows as there are entries, so the open list shows all formats without scrolling.
    formatBox_->setMaxVisibleItems(formatBox_->count());
    showShareSummary();
    // The line follows the choices, whoever changes them (the dialog's "Ok").
    connect(&context_.settings(), &SettingsModel::changed, this, [this](SettingKey key) {
        using K = SettingKey;
        // A change of another key leaves the line as it is. A setting that is added to the summary
        // needs its key in this list too, or the line would show an old value until one of the
        // others changes.
        for (const K shown : {K::resizemode, K::resizepixels, K::resizepercent, K::resizemegapixels,
                              K::metadatamode, K::srgb})
            if (key == shown)
                showShareSummary();
    });
}

void MainWindow::showShareSummary() {
    const QString summary = shareSummary(settings_);
    shareSummaryLabel_->setText(summary.isEmpty() ? QString()
                                                  : tr("Photos to share: %1").arg(summary));
    shareSummaryLabel_->setVisible(!summary.isEmpty());
}

void MainWindow::applyStoredGeometry() {
    // Design size first; a stored size replaces it.
    const int chrome = menuBar()->sizeHint().height() + kToolbarHeight;
    // The window also holds the menu bar and toolbar, so their height is added: with a menu bar of
    // 22 the window becomes 397 + 50 + 22 = 469 high.
    resize(kDesignWidth, kDesignClientHeight + chrome);
    // Set before the stored size is applied, so that resize raises a size that is too small: a
    // stored 300 x 200 comes out as 575 x 275.
    setMinimumSize(kMinWidth, kMinHeight);
    // A stored -1 means that there is no value yet. Width and height are tested apart, so one of
    // them can be restored while the other keeps the design size.
    if (settings_.width != -1)
        resize(settings_.width, height());
    if (settings_.height != -1)
        resize(width(), settings_.height);
    QHeaderView* header = conversionList_->header();
    const qint32 cols[] = {settings_.col0, settings_.col1, settings_.col2, settings_.col3};
    for (int c = 0; c < 4; ++c)
        header->resizeSection(c, cols[c]);
}

void MainWindow::fillFormatBox() {
    formatBox_->clear();
    // The position in the box doubles as the index for writer() and as the stored codec value, so
    // the entries must stay in the order of the writers; sorting them here would select the wrong
    // encoder.
    formatBox_->addItems(context_.writers().displayNames());
}

// With five formats a stored 9 becomes 4, in the record as well as in the box, while a stored -1
// only shows entry 0.
void MainWindow::selectStoredFormat() {
    const int last = formatBox_->count() - 1;
    if (int(settings_.codec) > last) // also what will be saved
        context_.settings().edit([&](Settings& s) { s.codec = OutputFormat(last); });
    // A negative stored index selects the first format; the stored value is left alone
    // until the user picks a format.
    const int shown = qMax(0, int(settings_.codec));
    formatBox_->setCurrentIndex(shown);
    WriterClass w = context_.writers().writer(shown);
    // The writer may be null, hence the first test; the button is then disabled, as for a format
    // without options.
    optionsButton_->setEnabled(w && w->hasOptions());
}

// The output folder has no part in a conversion that writes beside the originals, so its controls
// are disabled, and so is the choice to keep the directory structure.
void MainWindow::applySameFolder() {
    browseButton_->setEnabled(false);
    openFolderButton_->setEnabled(false);
    outputFolderEdit_->setEnabled(false);
    keepStructureBox_->setChecked(false);
    keepStructureBox_->setEnabled(false);
    // Unticking the box in code emits no clicked signal, so onKeepStructureClicked does not run
    // and the record has to be changed here.
    context_.settings().edit([](Settings& s) { s.keepfolder = false; });
}

// Runs as the last step of the construction. The dialogs are made once, with this window as
// parent, and are used again at each opening.
void MainWindow::createDialogs() {
    adder_ = new FileAdder(context_, *model_, *conversionList_, *this);
    // Connected before any file can be added, as the scan starts only after the first show. The
    // slot returns at once outside automation mode.
    connect(adder_, &FileAdder::addingEnded, this, &MainWindow::applyAutomationRule);
    propertiesWindow_ = new PropertiesWindow(fileList(), context_.readers(), this);
    propertiesWindow_->setPictures(pictures());
    progressWindow_ = new ProgressWindow(context_.conversionRun(), this);
    // The progress window gets plain pointers to this object and to the notifier below; this
    // window's members own both.
    progressWindow_->setTaskbar(taskbar_.get());
    notifier_ = std::make_unique<DesktopNotifier>();
    progressWindow_->setNotifier(notifier_.get());
    // The dialogs are filed under their writer, so showFormatOptions finds the right one from the
    // chosen format. A new writer with options needs an entry here, otherwise its button opens
    // nothing.
    optionsDialogs_.insert(context_.writers().jpeg(),
                           new JpegOptionsDialog(context_.settings(), this));
    optionsDialogs_.insert(context_.writers().png(),
                           new PngOptionsDialog(context_.settings(), this));
    optionsDialogs_.insert(context_.writers().webp(),
                           new WebpOptionsDialog(context_.settings(), this));
    optionsDialogs_.insert(context_.writers().avif(),
                           new AvifOptionsDialog(context_.settings(), this));
    shareDialog_ = new ShareOptionsDialog(context_.settings(), this);
}

// ---- first show ----

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window gets further show events, for example when it is restored after being minimised;
    // centring it and taking the arguments must happen once only.
    if (shownOnce_)
        return;
    // Set before onFirstShow, so that a show event arriving during it cannot start the work again.
    shownOnce_ = true;
    qCDebug(lcStartup, "window shown");
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window in the area left free by panels and docks. On a free area 1920 wide
        // starting at 0, center() is 959, so a window 657 wide goes to 959 - 328 = 631.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    onFirstShow();
}

void MainWindow::onFirstShow() {
    // The mode first: in it, the arguments that name nothing usable are refused with a reason.
    if (!arguments_.isEmpty() && isAutomationSwitch(arguments_.first())) {
        state_.automationMode = true;
        // Present but never seen; it is shown before the platform maps it.
        setWindowOpacity(0.0);
    }
    // Handed over at once, while the folder scan is put off to the timer below.
    adder_->takeArguments(arguments_);
    // The scan and its wait window start once the window is up, from the event loop.
    QTimer::singleShot(0, this, [this] {
        adder_->scanQueuedFolders();
        // An argument of any kind, a file name as well as the automation switch, keeps the update
        // check from starting here, even when the setting asks for it.
        if (settings_.checkupdates && arguments_.isEmpty())
            startUpdateCheck();
    });
}

// Decides how a script's run goes on when adding has ended: stopped by a signal, files to convert,
// or nothing to convert. The first and last case end the program here; the second hands over to
// convertChecked.
void MainWindow::applyAutomationRule() {
    if (!state_.automationMode)
        return;
    if (stopSignalled_) {
        // Stopped while the files were being found: nothing was converted.
        writeRefusedFiles();
        writeErrorLine(tr("Stopped before the conversion started."));
        // A stop still counts as files not converted when some were listed or refused. Only a run
        // that had found nothing at all by then reports that nothing was started.
        state_.exitCode = model_->count() > 0 || !context_.conversionRun().refusedFiles().isEmpty()
                              ? ExitFilesNotConverted
                              : ExitNothingStarted;
        // Set before the loop is told to end: a close event that still arrives is then accepted at
        // once, without shutDown and its saving.
        terminated_ = true;
        terminateApplication_(state_.exitCode);
        return;
    }
    if (model_->count() > 0) {
        convertChecked();
        return;
    }
    // Nothing to convert: end at once; the close handlers do not run, nothing is saved. The
    // script is told why: the files that could not be added, or that none was named.
    ConversionRun& run = context_.conversionRun();
    // The refused files are named one by one first, and the line that sums up the run follows
    // them.
    writeRefusedFiles();
    // The switch itself is the first argument, so a list of one means that no file or folder was
    // named. With two or more, something was named but no picture came of it.
    if (run.refusedFiles().isEmpty())
        writeErrorLine(arguments_.size() <= 1
                           ? tr("Nothing to convert: no file or folder was named.")
                           : tr("Nothing to convert: no HEIF, HEIC or AVIF file was found."));
    else
        writeErrorLine(tr("Nothing to convert: none of the files could be added."));
    state_.exitCode = ExitNothingStarted;
    terminated_ = true;
    terminateApplication_(state_.exitCode);
}

void MainWindow::writeRefusedFiles() {
    for (const RefusedFile& file : context_.conversionRun().refusedFiles())
        writeErrorLine(refusalLine(file));
}

// ---- close ----

bool MainWindow::mayClose() {
    // The only condition for a close; while it fails, closeEvent ignores the event and the window
    // stays.
    if (!state_.operationInProgress)
        return true;
    context_.dialogs().messageBox(this, tr("Operation in progress"),
                                  tr("Operation in progress. Please wait..."), MsgIcon::Warning,
                                  MsgOk);
    return false;
}

// A window that has already ended or shut down accepts the event without doing anything twice. One
// with a conversion under way refuses it. Otherwise the shutdown runs here, before the event is
// accepted.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (terminated_ || closed_) {
        event->accept();
        return;
    }
    if (!mayClose()) {
        event->ignore();
        return;
    }
    // Off the screen at once: the close may still wait for an update check's answer (a silent
    // server holds it up to its time-out), and a window that stays up ignoring input looks hung.
    hide();
    shutDown();
    event->accept();
}

void MainWindow::shutDown() {
    // Set first, so that a second close event arriving while the steps below still wait is
    // accepted without running them again.
    closed_ = true;
    endTaskbarProgress();
    // Puts the size into the settings record, which the next line writes out; the other way round
    // the new size would be lost.
    saveWindowGeometry();
    context_.settings().save();
    // The settings window goes with the close, after the record it shows was saved.
    delete settingsWindow_;
    // The window object outlives its close, so pointers to deleted parts are set to null; the
    // destructor deletes adder_ again and relies on this.
    settingsWindow_ = nullptr;
    leaveRun();
    delete adder_; // stops a scan, were one running
    adder_ = nullptr;
    // Waits for a running check; its answer is still shown.
    updateCheck_.reset();
    // The prompt refers to the check that was just destroyed, so it must not be used from here on.
    updatePrompt_ = nullptr;
    context_.conversionRun().clearJobs();
}

// Counterpart of applyStoredGeometry: the size is that of the whole window with menu bar and
// toolbar, and the columns go to col0 to col3 in the same order. closeEvent has hidden the window
// by now, but a hidden widget keeps its size.
void MainWindow::saveWindowGeometry() {
    QHeaderView* header = conversionList_->header();
    context_.settings().edit([&](Settings& s) {
        s.width = width();
        s.height = height();
        s.col0 = header->sectionSize(0);
        s.col1 = header->sectionSize(1);
        s.col2 = header->sectionSize(2);
        s.col3 = header->sectionSize(3);
    });
}

// Goes through close(), so a running conversion still refuses it and the settings are saved, as
// with the window's own close button.
void MainWindow::exitProgram() {
    close();
}

// ---- the list ----

void MainWindow::deleteSelected() {
    // The positions go over in one call; taken out one at a time, each removal would shift the
    // rows behind it and make the remaining positions wrong.
    model_->removePositions(conversionList_->selectedPositions());
}

// Besides the visible rows, the adder's pending entries and the run's refused files are dropped;
// otherwise entries from before the clearing would remain on record beside an empty list.
void MainWindow::clearList() {
    model_->clear();
    adder_->clearPendingEntries();
    context_.conversionRun().clearRefusedFiles();
}

void MainWindow::onSelectionChanged() {
    model_->updateHeaderCheck();
}

void MainWindow::onHeaderClicked(int column) {
    sortColumn_ = column;
    // Such a column is remembered in sortColumn_ but not sorted. The test also protects the casts
    // below, where a negative number would become a huge index.
    if (column < 0 || column >= int(sortToggle_.size()))
        return;
    // Each column has its own flag: while it is false a click sorts descending and sets it, and
    // the next click sorts ascending and clears it. The flags of other columns are not touched, so
    // a column goes on from its own last direction when the user returns to it.
    const bool descending = !sortToggle_[size_t(column)];
    model_->sortBy(column, descending);
    conversionList_->filesHeader()->setSortGlyph(column, descending ? Qt::DescendingOrder
                                                                    : Qt::AscendingOrder);
    sortToggle_[size_t(column)] = !sortToggle_[size_t(column)];
}

// ---- output format ----

void MainWindow::onFormatChanged(int index) {
    // The position is stored as it is: picking the third entry stores OutputFormat(2) and fetches
    // writer 2.
    context_.settings().edit([&](Settings& s) { s.codec = OutputFormat(index); });
    WriterClass w = context_.writers().writer(index);
    optionsButton_->setEnabled(w && w->hasOptions());
}

void MainWindow::showFormatOptions() {
    WriterClass w = context_.writers().writer(formatBox_->currentIndex());
    // The same test that enables the button, repeated so that a call from elsewhere does not open
    // a dialog for a format without options.
    if (!w || !w->hasOptions())
        return;
    // A window made without the program's other windows has none to show.
    if (OptionsDialog* dialog = optionsDialogs_.value(w))
        dialog->exec();
}

void MainWindow::showShareOptions() {
    // A window made without the program's other windows has none to show.
    if (shareDialog_)
        shareDialog_->exec();
}

// ---- adding and properties ----

void MainWindow::addFiles() {
    adder_->addFiles();
}

void MainWindow::addFolder() {
    adder_->addFolder();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // adder_ is null until createDialogs has run and again after shutDown, so it is tested first.
    // Qt delivers the drop only if the drag was accepted here.
    if (adder_ && adder_->acceptsDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(event);
}

void MainWindow::dropEvent(QDropEvent* event) {
    // The drop is reported as taken only when the adder says so; otherwise the base class handles
    // the event.
    if (adder_ && adder_->takeDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        QMainWindow::dropEvent(event);
}

// Of several selected files only the first is shown; with none selected nothing opens.
void MainWindow::showProperties() {
    const NodeId node = firstSelected();
    if (!node)
        return;
    // The window is made once and used for every file, so it is given the node before each
    // opening.
    propertiesWindow_->showNode(node);
    propertiesWindow_->exec();
}
