// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings_window.h"

#include "core/settings/machine.h"
#include "ui/palette_colours.h"
#include "ui/text_fit.h"

#include "core/settings/settings_model.h"
#include "core/update/update_check.h"
#include "platform/shell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <QSysInfo>
#include <QTreeWidget>

#if __has_include("icons/icons.h")
#include "ui/icons/icons.h"
#define LUMAPORT_HAVE_ICONS 1
#endif

namespace {

// The three strips fill the client height: 2 for the bevel, 41 for the bottom panel and the
// remaining 264 for the middle. Across, the tree takes 139 and the page panel the remaining 343 of
// 482.
constexpr int kClientWidth = 482;
constexpr int kClientHeight = 307;
constexpr int kTreeWidth = 139;
constexpr int kBottomHeight = 41;
constexpr int kBevel = 2;

const char* const kMakerNotice = "Copyright \u00a9 2026 Tarnwick Software";

// text is the untranslated source string, which goes through tr() when the tree is built; page
// becomes the object name of the matching page widget.
struct NavNode {
    const char* text;
    int icon;
    const char* page;
};
// The order is binding: a row's index is used as the index of its page in pages_, so the rows must
// stand in the order in which buildWindow adds the pages.
constexpr NavNode kNavNodes[] = {
    {QT_TRANSLATE_NOOP("SettingsWindow", "General"), 3, "general"},
    {QT_TRANSLATE_NOOP("SettingsWindow", "Performance"), 15, "performance"},
    {QT_TRANSLATE_NOOP("SettingsWindow", "Overwrite"), 5, "overwrite"},
    {QT_TRANSLATE_NOOP("SettingsWindow", "About"), 11, "about"},
};

// The desktop's font (so that the window grows with the main window's at a larger font), bold
// or larger where the design sets a caption apart.
// Only what is set here is fixed; the rest follows the window's font.
QFont desktopFont(const QFont& base, bool bold, qreal grow = 1.0) {
    // Starts from an empty font instead of a copy of base, because a copy would carry base's
    // attributes along as fixed ones. Only the size is computed from base: a factor of 13/11 turns
    // 11 points into 13. A font sized in pixels reports a point size of -1 and is left unscaled.
    QFont f;
    f.setBold(bold);
    if (grow != 1.0 && base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF() * grow);
    return f;
}

// Places a control at its design position; a caption wider than its design width in the
// fonts of this desktop keeps its full width instead of being cut.
template <typename W> W* place(W* w, int x, int y, int width = -1, int height = -1) {
    // The size hint is read at the moment of the call, so text and font have to be set before; a
    // label whose text or font changes later must be placed again. With the default of -1 the hint
    // alone decides, and a given height is taken as it is, even below the hint.
    const QSize hint = w->sizeHint();
    w->setGeometry(x, y, qMax(width, hint.width()), height > 0 ? height : hint.height());
    return w;
}

QPixmap renderLogo(int size, qreal dpr) {
    // The pixmap is allocated in device pixels: a size of 44 at a ratio of 1.5 gives 66 by 66. The
    // transparent fill is needed because a new pixmap's content is undefined, and it is also the
    // whole result in a build without icons.
    QPixmap pm(QSize(size, size) * dpr);
    pm.fill(Qt::transparent);
#ifdef LUMAPORT_HAVE_ICONS
    QSvgRenderer svg(logoResourcePath());
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(pm.size())));
    p.end();
#endif
    // Set only after painting. While the ratio is still 1, the painter's units are device pixels
    // and the target rectangle above covers the whole pixmap; with the ratio set earlier the
    // drawing would be scaled twice and run over the edge.
    pm.setDevicePixelRatio(dpr);
    return pm;
}

// Every row of the navigation tree has one height, whatever the font and the icon need.
class FixedRowHeight : public QStyledItemDelegate {
public:
    FixedRowHeight(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    // The width still comes from the style, so long texts keep their room; only the height is
    // replaced.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    const int height_;
};

// Without the icon resources the rows get an empty icon and show their text alone.
QIcon navIcon(int index) {
#ifdef LUMAPORT_HAVE_ICONS
    return iconByIndex(index, 18);
#else
    Q_UNUSED(index);
    return {};
#endif
}

} // namespace

QString architectureText() {
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("x86_64"))
        return QStringLiteral(" (x64)");
    if (arch == QLatin1String("i386"))
        return QStringLiteral(" (x86)");
    return QStringLiteral(" (") + arch + u')';
}

SettingsWindow::SettingsWindow(SettingsModel& settings, Shell& shell, QWidget* mainWindow,
                               const QString& versionText)
    : QDialog(mainWindow), settings_(settings), shell_(shell), versionText_(versionText) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(tr("Settings"));
    // A fixed dialog with only the system menu and the close button in its title bar.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(kClientWidth, kClientHeight);
    // The order matters: the controls must exist before they are filled, and the model is
    // connected last because fillFromSettings shows all six settings itself. From then on a change
    // made in a control goes through its slot into settings_, and a change reported by the model
    // comes back through showSetting. The circle ends there, since Qt's setters emit nothing when
    // the value stays the same.
    buildWindow();
    fillFromSettings();
    connect(&settings_, &SettingsModel::changed, this, &SettingsWindow::showSetting);
}

void SettingsWindow::buildWindow() {
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::HLine | QFrame::Raised);
    bevel->setGeometry(0, 0, kClientWidth, kBevel);

    const int middleHeight = kClientHeight - kBevel - kBottomHeight;
    pageTree_ = new QTreeWidget(this);
    pageTree_->setObjectName(QStringLiteral("pageTree"));
    pageTree_->setGeometry(0, kBevel, kTreeWidth, middleHeight);
    pageTree_->setFrameShape(QFrame::NoFrame);
    pageTree_->setHeaderHidden(true);
    pageTree_->setRootIsDecorated(false);
    pageTree_->setIndentation(11);
    pageTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pageTree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    pageTree_->setSelectionMode(QAbstractItemView::SingleSelection);
    pageTree_->setFont(desktopFont(font(), true));
    pageTree_->setIconSize(QSize(18, 18));
    pageTree_->setFocusPolicy(Qt::StrongFocus);
    QPalette treePalette = pageTree_->palette();
    // The tree takes the button colour as its background, which sets it apart from the page panel
    // with its Base background.
    treePalette.setColor(QPalette::Base, treePalette.color(QPalette::Button));
    // The chosen page stays marked while the focus is on the page's controls.
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        treePalette.setColor(QPalette::Inactive, role, treePalette.color(QPalette::Active, role));
    pageTree_->setPalette(treePalette);
    for (const NavNode& node : kNavNodes) {
        // Constructing the item with the tree as parent appends it and hands over ownership, so
        // the rows follow the order of kNavNodes.
        auto* item = new QTreeWidgetItem(pageTree_, QStringList(tr(node.text)));
        item->setIcon(0, navIcon(node.icon));
    }
    // pageChanged uses pages_, which is created further down, so no row may be made current before
    // then; the first one is chosen in fillFromSettings.
    connect(pageTree_, &QTreeWidget::currentItemChanged, this, &SettingsWindow::pageChanged);

    auto* pagePanel = new QFrame(this);
    pagePanel->setObjectName(QStringLiteral("pagePanel"));
    pagePanel->setGeometry(kTreeWidth, kBevel, kClientWidth - kTreeWidth, middleHeight);
    pagePanel->setAutoFillBackground(true);
    pagePanel->setBackgroundRole(QPalette::Base);
    auto* leftEdge = new QFrame(pagePanel);
    leftEdge->setFrameStyle(QFrame::VLine | QFrame::Plain);
    leftEdge->setForegroundRole(QPalette::Mid);
    leftEdge->setGeometry(0, 0, 1, middleHeight);

    pages_ = new QStackedWidget(pagePanel);
    pages_->setObjectName(QStringLiteral("pages"));
    pages_->setGeometry(8, 2, 313, 241);
    // Must stay in the order of kNavNodes: the loop below names the pages by index, and
    // pageChanged picks them by row.
    pages_->addWidget(buildGeneralPage());
    pages_->addWidget(buildPerformancePage());
    pages_->addWidget(buildOverwritePage());
    pages_->addWidget(buildAboutPage());
    for (int i = 0; i < pages_->count(); ++i)
        pages_->widget(i)->setObjectName(QString::fromLatin1(kNavNodes[i].page));

    auto* bottomPanel = new QFrame(this);
    bottomPanel->setObjectName(QStringLiteral("bottomPanel"));
    bottomPanel->setGeometry(0, kClientHeight - kBottomHeight, kClientWidth, kBottomHeight);
    auto* topEdge = new QFrame(bottomPanel);
    topEdge->setFrameStyle(QFrame::HLine | QFrame::Plain);
    topEdge->setForegroundRole(QPalette::Mid);
    topEdge->setGeometry(0, 0, kClientWidth, 1);
    auto* notice = new QLabel(QStringLiteral("Lumaport \u2014 ") + QString::fromUtf8(kMakerNotice),
                              bottomPanel);
    notice->setObjectName(QStringLiteral("noticeLabel"));
    notice->setEnabled(false);
    place(notice, 10, 12);
    okButton_ = new QPushButton(tr("Ok"), bottomPanel);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setGeometry(399, 5, 75, 25);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QWidget::hide);
}

QWidget* SettingsWindow::buildGeneralPage() {
    auto* page = new QWidget;
    openFolderBox_ =
        place(new QCheckBox(tr("Open the output folder when finished"), page), 16, 16, 217, 17);
    openFolderBox_->setObjectName(QStringLiteral("openFolderBox"));
    recurseBox_ =
        place(new QCheckBox(tr("Recursively traverse directories when adding files"), page), 16, 40,
              281, 17);
    recurseBox_->setObjectName(QStringLiteral("recurseBox"));
    checkUpdatesBox_ =
        place(new QCheckBox(tr("Check for updates at startup"), page), 16, 64, 169, 17);
    checkUpdatesBox_->setObjectName(QStringLiteral("checkUpdatesBox"));
    // A build that never checks at start (no update server, as the packages are built, or left
    // to a distribution's package manager) offers no box that would do nothing.
    const UpdateServer server = UpdateServer::fromBuildAndEnvironment();
    // The box is hidden rather than left out, because showSetting sets its state without checking
    // whether it exists.
    checkUpdatesBox_->setVisible(!server.host.isEmpty() && server.checkAtStart);
    // toggled is also emitted when showSetting changes a box from code; the slot then writes back
    // the value the setting already has.
    connect(openFolderBox_, &QCheckBox::toggled, this, &SettingsWindow::onOpenFolderToggled);
    connect(recurseBox_, &QCheckBox::toggled, this, &SettingsWindow::onRecurseToggled);
    connect(checkUpdatesBox_, &QCheckBox::toggled, this, &SettingsWindow::onCheckUpdatesToggled);
    return page;
}

QWidget* SettingsWindow::buildPerformancePage() {
    auto* page = new QWidget;
    place(new QLabel(tr("Thread Priority:"), page), 16, 16);
    priorityBox_ = new QComboBox(page);
    priorityBox_->setObjectName(QStringLiteral("priorityBox"));
    // The position in the list is the stored number: onPriorityChosen casts the index to
    // ThreadPriority and showSetting uses the value as index. Reordering or inserting an item
    // would change the meaning of saved settings. The space after the last text belongs to the key
    // by which its translation is found.
    priorityBox_->addItems({tr("Idle"), tr("Lowest"), tr("Lower"), tr("Normal"), tr("Higher"),
                            tr("Highest"), tr("Time Critical ")});
    priorityBox_->setEditable(false);
    // Seven items need a range that ends at 6. The check only runs in builds with assertions
    // enabled.
    Q_ASSERT(priorityBox_->count() == settingEntry(SettingKey::priority).range->max + 1);
    priorityBox_->setGeometry(176, 14, 129, 22);
    // Only a choice of the user writes the field: a stored value outside the list shows no
    // item and is kept as it is.
    connect(priorityBox_, &QComboBox::activated, this, &SettingsWindow::onPriorityChosen);

    place(new QLabel(tr("Number of worker threads:"), page), 16, 48);
    threadsSpin_ = new QSpinBox(page);
    threadsSpin_->setObjectName(QStringLiteral("threadsSpin"));
    threadsSpin_->setGeometry(176, 44, 129, 22);
    const SettingRange threads = *settingEntry(SettingKey::threads).range;
    // The range is set before the signal is connected. A new spin box holds 0, and a minimum above
    // that moves the value and emits valueChanged, which would overwrite the stored thread count
    // before it was ever shown.
    threadsSpin_->setRange(threads.min, threads.max);
    connect(threadsSpin_, &QSpinBox::valueChanged, this, &SettingsWindow::onThreadsChanged);
    return page;
}

QWidget* SettingsWindow::buildOverwritePage() {
    auto* page = new QWidget;
    place(new QLabel(tr("If output files already exists:"), page), 16, 16);
    struct Radio {
        const char* name;
        int tag;
        int y, width;
        const char* caption;
    };
    using heifconvert::ExistingOutput;
    // Each tag is the numeric value of an ExistingOutput and serves as the button's id in the
    // group, so the rows may be reordered without changing what is stored. QT_TRANSLATE_NOOP only
    // marks the captions for the translation tools; tr() looks them up in the loop.
    const Radio radios[] = {
        {"overwriteButton", int(ExistingOutput::overwrite), 43, 113,
         QT_TRANSLATE_NOOP("SettingsWindow", "Overwrite it")},
        {"skipButton", int(ExistingOutput::skip), 66, 201,
         QT_TRANSLATE_NOOP("SettingsWindow", "Skip conversion for this file")},
        {"askButton", int(ExistingOutput::ask), 89, 153,
         QT_TRANSLATE_NOOP("SettingsWindow", "Ask the user what to do")},
        {"renameButton", int(ExistingOutput::rename), 112, 265,
         QT_TRANSLATE_NOOP("SettingsWindow", "Rename it by adding a number to the file name")},
    };
    overwriteGroup_ = new QButtonGroup(page);
    for (const Radio& r : radios) {
        auto* button = place(new QRadioButton(tr(r.caption), page), 16, r.y, r.width, 17);
        button->setObjectName(QString::fromLatin1(r.name));
        button->setProperty("tag", r.tag);
        overwriteGroup_->addButton(button, r.tag);
    }
    // idClicked reports clicks, not setChecked, so showing a stored value does not write it again.
    connect(overwriteGroup_, &QButtonGroup::idClicked, this, &SettingsWindow::onOverwriteChosen);
    return page;
}

namespace {
// Replaces one role in a copy of the label's own palette and leaves its other colours alone. The
// colour is set for the active, inactive and disabled states alike.
void setForeground(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}
} // namespace

QWidget* SettingsWindow::buildAboutPage() {
    auto* page = new QWidget;
    auto* logoLabel = new QLabel(page);
    logoLabel->setObjectName(QStringLiteral("logoLabel"));
    logoLabel->setGeometry(16, 16, 44, 44);
    logoLabel->setPixmap(renderLogo(44, devicePixelRatioF()));

    auto* nameLabel = place(new QLabel(QStringLiteral("Lumaport"), page), 70, 18);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLabel->setFont(desktopFont(font(), true, 13.0 / 11.0));
    // Navy where it reads on the palette's window colour, the palette's link colour where not.
    setForeground(nameLabel, textColourOn(QColor(0, 0, 128), palette().color(QPalette::Window),
                                          palette().color(QPalette::Link)));
    // Placed a second time because the bold, larger font set above needs more room than the size
    // measured in the first call.
    place(nameLabel, 70, 18);

    // This text only stands in until fillFromSettings puts the real version there.
    versionLabel_ = new QLabel(tr("Version 1.00"), page);
    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    place(versionLabel_, 70, 36);

    place(new QLabel(QString::fromUtf8(kMakerNotice), page), 16, 64);
    // The licence the program is given under, as LICENSE and the package say.
    place(new QLabel(tr("Free software under the GNU GPL, version 3 or later."), page), 16, 80);

    place(new QLabel(tr("Web-site:"), page), 16, 101);
    place(new QLabel(tr("E-mail:"), page), 16, 120);
    // The links are plain labels that react to the mouse through this window's eventFilter, which
    // recognises them by the pointers stored below. A further link therefore needs its own member
    // and its own branch there.
    auto link = [&](const char* name, const QString& text, int y) {
        auto* label = new QLabel(text, page);
        label->setObjectName(QString::fromLatin1(name));
        setForeground(label, textColourOn(QColor(Qt::blue), palette().color(QPalette::Window),
                                          palette().color(QPalette::Link)));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        return place(label, 70, y);
    };
    websiteLink_ = link("websiteLink", QStringLiteral(LUMAPORT_WEBSITE), 101);
    emailLink_ = link("emailLink", QStringLiteral(LUMAPORT_SUPPORT_EMAIL), 120);
    return page;
}

void SettingsWindow::fillFromSettings() {
    // The height is 20 pixels at 96 dpi and grows with the screen's resolution, to 30 at 144 dpi.
    // The delegate gets the tree as parent because setItemDelegate does not take ownership.
    const int itemHeight = qRound(20.0 * logicalDpiY() / 96.0);
    pageTree_->setItemDelegate(new FixedRowHeight(itemHeight, pageTree_));

    versionLabel_->setText(tr("Version: ") + versionText_ + architectureText());
    // The new text is usually of another width than the first one, so the label is measured again.
    place(versionLabel_, 70, 36);

    // More workers than processors only make the run slower; the lowered value is the one
    // saved at exit, whether or not the window is ever opened.
    const int processors = processorCount();
    threadsSpin_->setMaximum(processors);
    // The lower bound is applied last and so has the final word. With 8 processors a stored 16
    // becomes 8, while a stored 0 is raised to the minimum. This runs before the settings are
    // shown, so the spin box gets the corrected number.
    settings_.edit([&](Settings& s) {
        if (processors < s.threads)
            s.threads = processors;
        // A run needs at least one worker; a stored 0 or a negative number would start none.
        s.threads = qMax(s.threads, settingEntry(SettingKey::threads).range->min);
    });

    for (SettingKey key : {SettingKey::openfolder, SettingKey::recurse, SettingKey::checkupdates,
                           SettingKey::overwrite, SettingKey::priority, SettingKey::threads})
        showSetting(key);

    // Selecting the row already switches the page through pageChanged; the explicit index below
    // puts the first page in front even if the current row did not change.
    pageTree_->setCurrentItem(pageTree_->topLevelItem(0));
    pages_->setCurrentIndex(0);
}

void SettingsWindow::pageChanged(QTreeWidgetItem* current) {
    // The current item is null when the tree has none; the page then stays as it is. Only
    // top-level rows stand for pages.
    if (current && !current->parent())
        pages_->setCurrentIndex(pageTree_->indexOfTopLevelItem(current));
}

void SettingsWindow::showSetting(SettingKey key) {
    const Settings& s = settings_.values();
    switch (key) {
    case SettingKey::openfolder:
        openFolderBox_->setChecked(s.openfolder);
        break;
    case SettingKey::recurse:
        recurseBox_->setChecked(s.recurse);
        break;
    case SettingKey::checkupdates:
        checkUpdatesBox_->setChecked(s.checkupdates);
        break;
    case SettingKey::overwrite:
        // A stored value without a button leaves the buttons as they are.
        if (QAbstractButton* b = overwriteGroup_->button(int(s.overwrite)))
            b->setChecked(true);
        break;
    case SettingKey::priority: {
        const int level = int(s.priority);
        // An index of -1 leaves the closed box blank. Setting the index from code does not emit
        // activated, so an unknown stored value is not overwritten by being shown.
        priorityBox_->setCurrentIndex(
            settingEntry(SettingKey::priority).range->contains(level) ? level : -1);
        break;
    }
    case SettingKey::threads:
        threadsSpin_->setValue(s.threads);
        break;
    // The model also reports settings that have no control in this window.
    default:
        break;
    }
}

void SettingsWindow::onOpenFolderToggled(bool checked) {
    settings_.edit([&](Settings& s) { s.openfolder = checked; });
}
void SettingsWindow::onRecurseToggled(bool checked) {
    settings_.edit([&](Settings& s) { s.recurse = checked; });
}
void SettingsWindow::onCheckUpdatesToggled(bool checked) {
    settings_.edit([&](Settings& s) { s.checkupdates = checked; });
}

void SettingsWindow::onPriorityChosen(int index) {
    // -1 means no item and is not a priority, so it must not reach the cast.
    if (index >= 0)
        settings_.edit([&](Settings& s) { s.priority = ThreadPriority(index); });
}

void SettingsWindow::onThreadsChanged(int value) {
    settings_.edit([&](Settings& s) { s.threads = value; });
}
void SettingsWindow::onOverwriteChosen(int tag) {
    settings_.edit([&](Settings& s) { s.overwrite = heifconvert::ExistingOutput(tag); });
}

void SettingsWindow::websiteClicked() {
    shell_.openDocument(QStringLiteral(LUMAPORT_WEBSITE));
}

void SettingsWindow::supportEmailClicked() {
    // The mailto scheme makes the desktop open its mail program instead of a browser.
    shell_.openDocument(QStringLiteral("mailto:") + QStringLiteral(LUMAPORT_SUPPORT_EMAIL));
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only the two link labels have this filter installed. The type is tested first because the
    // cast to QMouseEvent is valid only for mouse events. A left click is acted on at release and
    // consumed; other events go on to the base class.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == websiteLink_) {
            websiteClicked();
            return true;
        }
        if (watched == emailLink_) {
            supportEmailClicked();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsWindow::showOnGeneralPage() {
    pageTree_->setCurrentItem(pageTree_->topLevelItem(0));
    // Centred only when it is about to appear, so that a window the user has moved stays where it
    // is. For one that is already open, show() changes nothing, and the next two calls bring it to
    // the front and give it the focus.
    if (!isVisible())
        centreOverMainWindow();
    show();
    raise();
    activateWindow();
}

void SettingsWindow::centreOverMainWindow() {
    QWidget* main = parentWidget();
    if (!main)
        return;
    const QRect frame = main->frameGeometry();
    // Half of this window's size is taken off the centre of the main window's frame: with the
    // centre at (800, 500) and a size of 482 by 307 the corner goes to (559, 347). Without a
    // parent the position is left to the window system.
    move(frame.center() - QPoint(width() / 2, height() / 2));
}
