#include "ui/main_window.h"

#include "ui/text_fit.h"

#include "core/app/app_context.h"
#include "core/app/install_layout.h"
#include "core/list/folder_scanner.h"
#include "core/readers/heif_helpers.h"
#include "core/settings/help_tools.h"
#include "core/settings/settings.h"
#include "core/writers/jpeg_writer.h"
#include "core/writers/writer_registry.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/instance_marker.h"
#include "ui/anchor_panel.h"
#include "ui/automation_dialogs.h"
#include "ui/automation_start.h"
#include "ui/conversion_list_model.h"
#include "ui/conversion_list_view.h"
#include "ui/format_box.h"
#include "ui/icons/icons.h"
#include "ui/jpeg_options_dialog.h"
#include "ui/options_dialog.h"
#include "ui/program_identity.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_shell.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
// The client area below the toolbar, as designed.
constexpr int kDesignWidth = 657;
constexpr int kToolbarHeight = 50;
constexpr int kDesignClientHeight = 447 - kToolbarHeight;
constexpr int kMinWidth = 575;
constexpr int kMinHeight = 275;
constexpr int kToolButtonWidth = 57;
constexpr int kLargeIcon = 30;
constexpr int kSmallIcon = 18;

// Design rectangles are given in the whole client area; the panel starts below the toolbar.
QRect below(int x, int y, int w, int h) {
    return QRect(x, y - kToolbarHeight, w, h);
}
} // namespace

MainWindow::MainWindow(AppContext& context, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), context_(context), settings_(context.settings()),
      state_(context.state()), arguments_(arguments) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("mainform"));
    terminateApplication = [](int code) { QCoreApplication::exit(code); };
    buildActions();
    buildMenus();
    buildToolbar();
    buildClientArea();
    FormCreate();
}

MainWindow::~MainWindow() {
    // Deliberately no saving here: the configuration is written by the close handler only,
    // so an end that bypasses it (the automation exit) leaves the store as it was.
    freeTaskbarProgress(); // when the window goes without being closed
    stopFolderScan();
    freeLocks();
}

FileList& MainWindow::fileList() {
    return *model_;
}

NodeId MainWindow::firstSelected() const {
    const QList<int> rows = VST->selectedPositions();
    return rows.isEmpty() ? 0 : model_->nodeAt(rows.first());
}

// ---- building the window ----

QAction* MainWindow::makeAction(const char* objectName, const QString& caption, int icon,
                                const QKeySequence& shortcut, void (MainWindow::*slot)()) {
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

void MainWindow::buildActions() {
    // File menu
    AddFiles1 = makeAction("AddFiles1", QStringLiteral("Add Files..."), IconAddPhoto,
                           QKeySequence(Qt::CTRL | Qt::Key_A), &MainWindow::AddFiles);
    AddFolder1 = makeAction("AddFolder1", QStringLiteral("Add Folder"), IconAddFolder,
                            QKeySequence(Qt::CTRL | Qt::Key_F), &MainWindow::AddFolder1Click);
    DeleteSelected1 = makeAction("DeleteSelected1", QStringLiteral("Delete Selected"), IconRemove,
                                 QKeySequence(Qt::Key_Delete), &MainWindow::Delete);
    ClearAll1 =
        makeAction("ClearAll1", QStringLiteral("Clear All"), IconClear, {}, &MainWindow::Clear);
    FileProperties1 =
        makeAction("FileProperties1", QStringLiteral("File Properties"), IconProperties,
                   QKeySequence(Qt::CTRL | Qt::Key_P), &MainWindow::FileProperties1Click);
    Exit1 = makeAction("Exit1", QStringLiteral("Exit"), -1, QKeySequence(Qt::ALT | Qt::Key_F4),
                       &MainWindow::Exit1Click);
    // Action menu
    Convert1 = makeAction("Convert1", QStringLiteral("Convert"), IconConvert,
                          QKeySequence(Qt::Key_F5), &MainWindow::Convert);
    Settings1 = makeAction("Settings1", QStringLiteral("Settings"), IconSettings,
                           QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::settingsbuttonClick);
    // Help menu
    Contents1 = makeAction("Contents1", QStringLiteral("Contents"), IconHelp,
                           QKeySequence(Qt::Key_F1), &MainWindow::Contents1Click);
    Checkupdates1 = makeAction("Checkupdates1", QStringLiteral("Check for updates..."), IconUpdate,
                               {}, &MainWindow::Checkupdates1Click);
    // The list's context menu: its shortcuts are shown, the menu bar's items carry them out.
    AddFile2 = makeAction("AddFile2", QStringLiteral("Add File..."), IconAddPhoto,
                          QKeySequence(Qt::CTRL | Qt::Key_A), &MainWindow::AddFiles);
    RemoveFile1 = makeAction("RemoveFile1", QStringLiteral("Remove File..."), IconRemove,
                             QKeySequence(Qt::Key_Delete), &MainWindow::Delete);
    ClearAll2 =
        makeAction("ClearAll2", QStringLiteral("Clear All"), IconClear, {}, &MainWindow::Clear);
    FileProperties2 =
        makeAction("FileProperties2", QStringLiteral("File Properties"), IconProperties,
                   QKeySequence(Qt::CTRL | Qt::Key_P), &MainWindow::FileProperties1Click);
    Convert2 = makeAction("Convert2", QStringLiteral("Convert"), IconConvert,
                          QKeySequence(Qt::Key_F5), &MainWindow::Convert);
    Help2 = makeAction("Help2", QStringLiteral("Help"), IconHelp, QKeySequence(Qt::Key_F1),
                       &MainWindow::Contents1Click);
    for (QAction* a : {AddFile2, RemoveFile1, FileProperties2, Convert2, Help2})
        a->setShortcutContext(Qt::WidgetShortcut);
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    File1 = bar->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    File1->addActions({AddFiles1, AddFolder1, DeleteSelected1, ClearAll1});
    File1->addSeparator();
    File1->addAction(FileProperties1);
    File1->addSeparator();
    File1->addAction(Exit1);

    Action1 = bar->addMenu(QStringLiteral("&Action"));
    Action1->setObjectName(QStringLiteral("Action1"));
    Action1->addAction(Convert1);
    Action1->addSeparator();
    Action1->addAction(Settings1);

    Tools1 = bar->addMenu(QStringLiteral("&Tools"));
    Tools1->setObjectName(QStringLiteral("Tools1"));

    Help1 = bar->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help1->addAction(Contents1);
    Help1->addSeparator();
    Help1->addAction(Checkupdates1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({AddFile2, RemoveFile1, ClearAll2, FileProperties2});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({Convert2, Help2});

    for (QMenu* m : {File1, Action1, Tools1, Help1, PopupMenu1})
        m->setToolTipsVisible(true);
    buildToolsMenu();
}

void MainWindow::buildToolbar() {
    ToolBar1 = new QToolBar(QStringLiteral("Toolbar"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(kLargeIcon, kLargeIcon));
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    struct Button {
        const char* name;
        const char* caption;
        int icon;
        const char* hint;
        void (MainWindow::*slot)();
    };
    const Button buttons[] = {
        {"ToolButton1", "Add photo", IconAddPhoto, "Add images  to the conversion list",
         &MainWindow::AddFiles},
        {"ToolButton2", "Add folder", IconAddFolder, "Add files from folder to the list",
         &MainWindow::AddFolder1Click},
        {"ToolButton3", "Remove", IconRemove, "Remove selected files from the list",
         &MainWindow::Delete},
        {"ToolButton4", "Clear", IconClear, "Clear conversion list", &MainWindow::Clear},
        {"ToolButton5", "Convert", IconConvert, "Convert marked files", &MainWindow::Convert},
        {"ToolButton6", "Settings", IconSettings, "Open Settings window",
         &MainWindow::settingsbuttonClick},
        {"ToolButton7", "Help", IconHelp, "Open Help file", &MainWindow::Contents1Click},
    };
    for (const Button& b : buttons) {
        QAction* a = makeAction(b.name, QString::fromLatin1(b.caption), -1, {}, b.slot);
        a->setIcon(iconByIndex(b.icon, kLargeIcon));
        a->setToolTip(QString::fromLatin1(b.hint));
        a->setStatusTip(QString::fromLatin1(b.hint));
        ToolBar1->addAction(a);
        if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a))) {
            button->setObjectName(QString::fromLatin1(b.name) + QStringLiteral("Button"));
            button->setMinimumWidth(kToolButtonWidth);
            button->setAutoRaise(true);
        }
        toolbarActions_.append(a);
    }
}

void MainWindow::buildClientArea() {
    client_ = new AnchorPanel(QSize(kDesignWidth, kDesignClientHeight), this);
    client_->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(client_);

    model_ = new ConversionListModel(this);
    model_->setObjectName(QStringLiteral("filesModel"));
    VST = new ConversionListView;
    VST->setObjectName(QStringLiteral("VST"));
    VST->setFilesModel(model_);
    client_->place(VST, below(0, 50, 657, 290),
                   AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);
    connect(VST->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::validatecheckbox);
    connect(VST->filesHeader(), &ConversionListHeader::headerClicked, this,
            &MainWindow::VSTHeaderClick);
    connect(VST, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(VST->viewport()->mapToGlobal(pos)); });
    connect(VST, &ConversionListView::entryDoubleClicked, this, &MainWindow::FileProperties1Click);

    formatLabel = new QLabel(QStringLiteral("Output Format:"));
    formatLabel->setObjectName(QStringLiteral("Label1"));
    client_->place(formatLabel, below(8, 356, 100, 17), AnchorLeft | AnchorBottom);
    formatbox = new FormatBox;
    formatbox->setObjectName(QStringLiteral("formatbox"));
    client_->place(formatbox, below(112, 353, 375, 22), AnchorLeft | AnchorRight | AnchorBottom);
    connect(formatbox, &QComboBox::activated, this, &MainWindow::formatboxChange);
    Button3 = new QPushButton(QStringLiteral("Encoder options..."));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setToolTip(QStringLiteral("Open Settings window for selected encoder"));
    client_->place(Button3, below(493, 351, 156, 25), AnchorRight | AnchorBottom);
    connect(Button3, &QPushButton::clicked, this, &MainWindow::Button3Click);

    pathLabel = new QLabel(QStringLiteral("Output Folder:"));
    pathLabel->setObjectName(QStringLiteral("Label2"));
    client_->place(pathLabel, below(8, 389, 100, 17), AnchorLeft | AnchorBottom);
    path = new QLineEdit;
    path->setObjectName(QStringLiteral("path"));
    client_->place(path, below(112, 385, 375, 21), AnchorLeft | AnchorRight | AnchorBottom);
    selectpath = new QPushButton(QStringLiteral("Browse..."));
    selectpath->setObjectName(QStringLiteral("selectpath"));
    client_->place(selectpath, below(493, 383, 75, 25), AnchorRight | AnchorBottom);
    connect(selectpath, &QPushButton::clicked, this, &MainWindow::selectpathClick);
    openfolder = new QPushButton(QStringLiteral("Open Folder"));
    openfolder->setObjectName(QStringLiteral("openfolder"));
    client_->place(openfolder, below(574, 383, 75, 25), AnchorRight | AnchorBottom);
    connect(openfolder, &QPushButton::clicked, this, &MainWindow::openfolderClick);

    bottomStrip = new QWidget;
    bottomStrip->setObjectName(QStringLiteral("Panel1"));
    bottomStrip->setAutoFillBackground(true);
    QPalette strip = bottomStrip->palette();
    strip.setColor(QPalette::Window, strip.color(QPalette::Base));
    bottomStrip->setPalette(strip);
    client_->place(bottomStrip, below(0, 417, 657, 30), AnchorLeft | AnchorRight | AnchorBottom);
    keepfolders =
        new QCheckBox(QStringLiteral("Keep the original directory structure"), bottomStrip);
    keepfolders->setObjectName(QStringLiteral("keepfolders"));
    connect(keepfolders, &QCheckBox::clicked, this, &MainWindow::keepfoldersClick);
    samefolder = new QCheckBox(QStringLiteral("Convert files to the same folder as original file"),
                               bottomStrip);
    samefolder->setObjectName(QStringLiteral("samefolder"));
    connect(samefolder, &QCheckBox::clicked, this, &MainWindow::samefolderClick);
    placeStripBoxes();

    setAcceptDrops(true);
}

void MainWindow::placeStripBoxes() {
    // Designed at 112 and 336 for a narrow system font; with a wider one the two captions
    // would be cut, so they move left and apart as far as their text needs.
    const int keepWidth = qMax(201, keepfolders->sizeHint().width());
    const int sameWidth = qMax(241, samefolder->sizeHint().width());
    constexpr int gap = 23;
    const int left = 112 + keepWidth + gap + sameWidth <= kDesignWidth - 8 ? 112 : 8;
    const int height = qMax(17, keepfolders->sizeHint().height());
    const int top = (30 - height) / 2;
    keepfolders->setGeometry(left, top, keepWidth, height);
    samefolder->setGeometry(qMax(left == 112 ? 336 : 0, left + keepWidth + gap), top, sameWidth,
                            height);
}

// ---- creation ----

void MainWindow::FormCreate() {
    // The shell's small icons come from the list model's icon provider.
    createTaskbarProgress();
    state_.automationMode = false;
    fillFormatBox();
    createPendingList();
    setUpAddFilesDialog();
    state_.operationInProgress = false;
    createLocks();
    state_.conversionCancelRequested = false;
    setUpUpdateCheck();

    settings_ = Settings{};
    setWindowTitle(productName() + u' ' + fileVersion());
    versionText = fileVersion();
    loadSettings(settings_);

    // Design size first; a stored size replaces it.
    const int chrome = menuBar()->sizeHint().height() + kToolbarHeight;
    resize(kDesignWidth, kDesignClientHeight + chrome);
    setMinimumSize(kMinWidth, kMinHeight);
    if (settings_.width != -1)
        resize(settings_.width, height());
    if (settings_.height != -1)
        resize(width(), settings_.height);
    QHeaderView* header = VST->header();
    const qint32 cols[] = {settings_.col0, settings_.col1, settings_.col2, settings_.col3};
    for (int c = 0; c < 4; ++c)
        header->resizeSection(c, cols[c]);
    path->setText(settings_.output);

    selectStoredCodec();
    createSettingsWindow();

    keepfolders->setChecked(settings_.keepfolder);
    samefolder->setChecked(settings_.samefolder);
    if (samefolder->isChecked())
        applySamefolder();
    formatbox->setMaxVisibleItems(formatbox->count());
    createFolderList();
}

void MainWindow::fillFormatBox() {
    formatbox->clear();
    formatbox->addItems(context_.writers().displayNames());
}

void MainWindow::selectStoredCodec() {
    const int last = formatbox->count() - 1;
    if (settings_.codec > last)
        settings_.codec = last; // also what will be saved
    // A negative stored index selects the first format; the stored value is left alone
    // until the user picks a format.
    const int shown = qMax(0, settings_.codec);
    formatbox->setCurrentIndex(shown);
    WriterClass w = context_.writers().writer(shown);
    Button3->setEnabled(w && w->hasOptions());
}

void MainWindow::applySamefolder() {
    selectpath->setEnabled(false);
    openfolder->setEnabled(false);
    path->setEnabled(false);
    keepfolders->setChecked(false);
    keepfolders->setEnabled(false);
    settings_.keepfolder = false;
}

void MainWindow::createEncoderForms() {
    // The base window is made as it always was, though no format shows it.
    new OptionsDialog(this);
    optionsDialogs_.insert(&JpegWriter::instance(), new JpegOptionsDialog(settings_, this));
}

MainWindow* createProgramWindows(AppContext& context, const QStringList& arguments) {
    auto* w = new MainWindow(context, arguments);
    w->createWaitForm();
    w->createPropertiesForm();
    w->createProgressForm();
    w->createEncoderForms();
    return w;
}

// ---- first show ----

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    FormShow();
}

void MainWindow::FormShow() {
    QStringList files;
    for (const QString& arg : arguments_) {
        if (isSupportedFile(arg))
            files.append(arg);
        if (QFileInfo(arg).isDir())
            folderlist.append(arg);
    }
    // A few files are in the list at once; many are examined by the scan, once the window is
    // up, so that it appears at once and can be cancelled.
    addFilesOrQueue(files);
    if (!arguments_.isEmpty() && isAutomationSwitch(arguments_.first())) {
        state_.automationMode = true;
        // Present but never seen; it is shown before the platform maps it.
        setWindowOpacity(0.0);
    }
    // The scan and its wait window start once the window is up, from the event loop.
    QTimer::singleShot(0, this, [this] {
        processfolder();
        if (settings_.checkupdates && arguments_.isEmpty())
            startUpdateCheck();
    });
}

void MainWindow::automationRule() {
    if (!state_.automationMode)
        return;
    if (model_->count() > 0) {
        Convert();
        return;
    }
    // Nothing to convert: end at once; the close handlers do not run, nothing is saved.
    state_.exitCode = ExitNothingStarted;
    terminated_ = true;
    terminateApplication(state_.exitCode);
}

// ---- close ----

bool MainWindow::FormCloseQuery() {
    if (!state_.operationInProgress)
        return true;
    Dialogs::instance().messageBox(this, QStringLiteral("Operation in progress"),
                                   QStringLiteral("Operation in progress. Please wait..."),
                                   MsgIcon::Warning, MsgOk);
    return false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (terminated_ || closed_) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void MainWindow::FormClose() {
    closed_ = true;
    freeTaskbarProgress();
    folderlist.clear();
    settings_.width = width();
    settings_.height = height();
    QHeaderView* header = VST->header();
    settings_.col0 = header->sectionSize(0);
    settings_.col1 = header->sectionSize(1);
    settings_.col2 = header->sectionSize(2);
    settings_.col3 = header->sectionSize(3);
    saveSettings(settings_);
    freeSettingsWindow();
    freeLocks();
    stopFolderScan();
    freeUpdateCheck();
    freePendingList();
    freeJobQueue();
}

void MainWindow::Exit1Click() {
    close();
}

// ---- the list ----

void MainWindow::Delete() {
    model_->removePositions(VST->selectedPositions());
}

void MainWindow::Clear() {
    model_->clear();
    clearPendingEntries();
}

void MainWindow::validatecheckbox() {
    model_->validatecheckbox();
}

void MainWindow::VSTHeaderClick(int column) {
    sortColumn_ = column;
    if (column < 0 || column >= int(sortToggle_.size()))
        return;
    const bool descending = !sortToggle_[size_t(column)];
    model_->sortBy(column, descending);
    VST->filesHeader()->setSortGlyph(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    sortToggle_[size_t(column)] = !sortToggle_[size_t(column)];
}

// ---- output format ----

void MainWindow::formatboxChange(int index) {
    settings_.codec = index;
    WriterClass w = context_.writers().writer(index);
    Button3->setEnabled(w && w->hasOptions());
}

void MainWindow::Button3Click() {
    WriterClass w = context_.writers().writer(formatbox->currentIndex());
    if (!w || !w->hasOptions())
        return;
    // A window made without the program's other windows has none to show.
    if (OptionsDialog* dialog = optionsDialogs_.value(w))
        dialog->exec();
}

// ---- entry ----

int runLumaport(int argc, char** argv) {
    InstanceMarker marker(QStringLiteral("VELDMARK"));
    chooseAutomationPlatform(argc, argv);
    QApplication app(argc, argv);
    applyProgramIdentity();
    // Files are read and converted in helper processes: a file that crashes libheif costs
    // that file only.
    // Without the helper (a partial copy), files are read in process rather than all refused.
    qCDebug(lcInstallLayout, "help %s", qPrintable(helpFolder()));
    if (const QString host = installedPartPath(InstalledPart::HeifHost);
        QFileInfo(host).isExecutable()) {
        qCDebug(lcInstallLayout, "helper %s", qPrintable(host));
        enableHeifIsolation(host);
        // They load while the windows are made, and are ready for the first file.
        prestartHeifHelpers(QThread::idealThreadCount());
    } else {
        qWarning("lumaport: %s is missing; reading files without helper processes",
                 qPrintable(host));
    }
    QtDialogs dialogs;
    Dialogs::setInstance(&dialogs);
    // A run started by a script answers its own boxes when nobody else can.
    const bool noDisplay = runsWithoutDisplay();
    AutomationDialogs automationDialogs(dialogs, noDisplay || !standardInputIsTerminal(),
                                        noDisplay);
    const QStringList arguments = app.arguments().mid(1);
    if (!arguments.isEmpty() && isAutomationSwitch(arguments.first()))
        Dialogs::setInstance(&automationDialogs);
    QtShell shell;
    Shell::setInstance(&shell);

    // After the choice of helper processes, which decides whether the readers load libheif.
    AppContext context;
    {
        std::unique_ptr<MainWindow> w(createProgramWindows(context, arguments));
        w->show();
        app.exec();
    }
    return context.state().exitCode;
}
