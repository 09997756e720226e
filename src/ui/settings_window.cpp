#include "ui/settings_window.h"

#include "ui/text_fit.h"
#include "core/settings/machine.h"

#include "core/settings/settings.h"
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

constexpr int kClientWidth = 482;
constexpr int kClientHeight = 307;
constexpr int kTreeWidth = 139;
constexpr int kBottomHeight = 41;
constexpr int kBevel = 2;

const char* const kMakerNotice = "Copyright \u00a9 2026 Tarnwick Software";

struct NavNode {
    const char* text;
    int icon;
    const char* page;
};
constexpr NavNode kNavNodes[] = {
    {"General", 3, "general"},
    {"Performance", 15, "performance"},
    {"Overwrite", 5, "overwrite"},
    {"About", 11, "about"},
};

QFont pixelFont(const QString& family, int pixels, bool bold) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Places a control at its design position; a caption wider than its design width in the
// fonts of this desktop keeps its full width instead of being cut.
template <typename W> W* place(W* w, int x, int y, int width = -1, int height = -1) {
    const QSize hint = w->sizeHint();
    w->setGeometry(x, y, qMax(width, hint.width()), height > 0 ? height : hint.height());
    return w;
}

QPixmap renderLogo(int size, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    pm.fill(Qt::transparent);
#ifdef LUMAPORT_HAVE_ICONS
    QSvgRenderer svg(logoResourcePath());
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(pm.size())));
    p.end();
#endif
    pm.setDevicePixelRatio(dpr);
    return pm;
}

// Every row of the navigation tree has one height, whatever the font and the icon need.
class FixedRowHeight : public QStyledItemDelegate {
public:
    FixedRowHeight(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    const int height_;
};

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

SettingsWindow::SettingsWindow(Settings& settings, QWidget* mainWindow, const QString& versionText)
    : QDialog(mainWindow), settings_(settings), versionText_(versionText) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("settingsform"));
    setWindowTitle(QStringLiteral("Settings"));
    // A fixed dialog with only the system menu and the close button in its title bar.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFont(pixelFont(QStringLiteral("Tahoma"), 11, false));
    setFixedSize(kClientWidth, kClientHeight);
    buildWindow();
    FormCreate();
}

void SettingsWindow::buildWindow() {
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::HLine | QFrame::Raised);
    bevel->setGeometry(0, 0, kClientWidth, kBevel);

    const int middleHeight = kClientHeight - kBevel - kBottomHeight;
    NavTreeView1 = new QTreeWidget(this);
    NavTreeView1->setObjectName(QStringLiteral("NavTreeView1"));
    NavTreeView1->setGeometry(0, kBevel, kTreeWidth, middleHeight);
    NavTreeView1->setFrameShape(QFrame::NoFrame);
    NavTreeView1->setHeaderHidden(true);
    NavTreeView1->setRootIsDecorated(false);
    NavTreeView1->setIndentation(11);
    NavTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NavTreeView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    NavTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    NavTreeView1->setFont(pixelFont(QStringLiteral("Tahoma"), 11, true));
    NavTreeView1->setIconSize(QSize(18, 18));
    NavTreeView1->setFocusPolicy(Qt::StrongFocus);
    QPalette treePalette = NavTreeView1->palette();
    treePalette.setColor(QPalette::Base, treePalette.color(QPalette::Button));
    // The chosen page stays marked while the focus is on the page's controls.
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        treePalette.setColor(QPalette::Inactive, role, treePalette.color(QPalette::Active, role));
    NavTreeView1->setPalette(treePalette);
    for (const NavNode& node : kNavNodes) {
        auto* item = new QTreeWidgetItem(NavTreeView1, QStringList(QString::fromLatin1(node.text)));
        item->setIcon(0, navIcon(node.icon));
    }
    connect(NavTreeView1, &QTreeWidget::currentItemChanged, this, &SettingsWindow::pageChanged);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(kTreeWidth, kBevel, kClientWidth - kTreeWidth, middleHeight);
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Base);
    auto* leftEdge = new QFrame(Panel1);
    leftEdge->setFrameStyle(QFrame::VLine | QFrame::Plain);
    leftEdge->setForegroundRole(QPalette::Mid);
    leftEdge->setGeometry(0, 0, 1, middleHeight);

    Notebook1 = new QStackedWidget(Panel1);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    Notebook1->setGeometry(8, 2, 313, 241);
    Notebook1->addWidget(buildGeneralPage());
    Notebook1->addWidget(buildPerformancePage());
    Notebook1->addWidget(buildOverwritePage());
    Notebook1->addWidget(buildAboutPage());
    for (int i = 0; i < Notebook1->count(); ++i)
        Notebook1->widget(i)->setObjectName(QString::fromLatin1(kNavNodes[i].page));

    auto* Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, kClientHeight - kBottomHeight, kClientWidth, kBottomHeight);
    auto* topEdge = new QFrame(Panel2);
    topEdge->setFrameStyle(QFrame::HLine | QFrame::Plain);
    topEdge->setForegroundRole(QPalette::Mid);
    topEdge->setGeometry(0, 0, kClientWidth, 1);
    auto* notice =
        new QLabel(QStringLiteral("Lumaport \u2014 ") + QString::fromUtf8(kMakerNotice), Panel2);
    notice->setObjectName(QStringLiteral("noticeLabel"));
    notice->setEnabled(false);
    place(notice, 10, 12);
    Button1 = new QPushButton(QStringLiteral("Ok"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(399, 5, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &SettingsWindow::iceBtn1Click);
}

QWidget* SettingsWindow::buildGeneralPage() {
    auto* page = new QWidget;
    openfolder = place(new QCheckBox(QStringLiteral("Open the output folder when finished"), page),
                       16, 16, 217, 17);
    openfolder->setObjectName(QStringLiteral("openfolder"));
    recurse = place(
        new QCheckBox(QStringLiteral("Recursively traverse directories when adding files"), page),
        16, 40, 281, 17);
    recurse->setObjectName(QStringLiteral("recurse"));
    Checkupdates =
        place(new QCheckBox(QStringLiteral("Check for updates at startup"), page), 16, 64, 169, 17);
    Checkupdates->setObjectName(QStringLiteral("Checkupdates"));
    connect(openfolder, &QCheckBox::toggled, this, &SettingsWindow::openfolderClick);
    connect(recurse, &QCheckBox::toggled, this, &SettingsWindow::recurseClick);
    connect(Checkupdates, &QCheckBox::toggled, this, &SettingsWindow::checkUpdatesClicked);
    return page;
}

QWidget* SettingsWindow::buildPerformancePage() {
    auto* page = new QWidget;
    place(new QLabel(QStringLiteral("Thread Priority:"), page), 16, 16);
    threadpriority = new QComboBox(page);
    threadpriority->setObjectName(QStringLiteral("threadpriority"));
    threadpriority->addItems({QStringLiteral("Idle"), QStringLiteral("Lowest"),
                              QStringLiteral("Lower"), QStringLiteral("Normal"),
                              QStringLiteral("Higher"), QStringLiteral("Highest"),
                              QStringLiteral("Time Critical ")});
    threadpriority->setEditable(false);
    threadpriority->setGeometry(176, 14, 129, 22);
    // Only a choice of the user writes the field: a stored value outside the list shows no
    // item and is kept as it is.
    connect(threadpriority, &QComboBox::activated, this, &SettingsWindow::threadpriorityChange);

    place(new QLabel(QStringLiteral("Number of worker threads:"), page), 16, 48);
    threadscount = new QSpinBox(page);
    threadscount->setObjectName(QStringLiteral("threadscount"));
    threadscount->setGeometry(176, 44, 129, 22);
    threadscount->setRange(1, 32);
    connect(threadscount, &QSpinBox::valueChanged, this, &SettingsWindow::threadscountChange);
    return page;
}

QWidget* SettingsWindow::buildOverwritePage() {
    auto* page = new QWidget;
    place(new QLabel(QStringLiteral("If output files already exists:"), page), 16, 16);
    struct Radio {
        const char* name;
        int tag;
        int y, width;
        const char* caption;
    };
    const Radio radios[] = {
        {"overwritebutton", 0, 43, 113, "Overwrite it"},
        {"skipButton", 1, 66, 201, "Skip conversion for this file"},
        {"askButton", 2, 89, 153, "Ask the user what to do"},
        {"renameButton", 3, 112, 265, "Rename it by adding a number to the file name"},
    };
    overwriteGroup = new QButtonGroup(page);
    for (const Radio& r : radios) {
        auto* button =
            place(new QRadioButton(QString::fromLatin1(r.caption), page), 16, r.y, r.width, 17);
        button->setObjectName(QString::fromLatin1(r.name));
        button->setProperty("tag", r.tag);
        overwriteGroup->addButton(button, r.tag);
    }
    connect(overwriteGroup, &QButtonGroup::idClicked, this, &SettingsWindow::overwritebuttonClick);
    return page;
}

QWidget* SettingsWindow::buildAboutPage() {
    auto* page = new QWidget;
    Image1 = new QLabel(page);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(16, 16, 44, 44);
    Image1->setPixmap(renderLogo(44, devicePixelRatioF()));

    auto* Label10 = place(new QLabel(QStringLiteral("Lumaport"), page), 70, 18);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setFont(pixelFont(QStringLiteral("Arial"), 13, true));
    Label10->setStyleSheet(QStringLiteral("color: navy;"));
    place(Label10, 70, 18);

    Label11 = new QLabel(QStringLiteral("Version 1.00"), page);
    Label11->setObjectName(QStringLiteral("Label11"));
    place(Label11, 70, 36);

    place(new QLabel(QString::fromUtf8(kMakerNotice), page), 16, 64);
    place(new QLabel(QStringLiteral("All rights reserved."), page), 16, 80);

    place(new QLabel(QStringLiteral("Web-site:"), page), 16, 101);
    place(new QLabel(QStringLiteral("E-mail:"), page), 16, 120);
    auto link = [&](const char* name, const QString& text, int y) {
        auto* label = new QLabel(text, page);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(pixelFont(QStringLiteral("Tahoma"), 11, false));
        label->setStyleSheet(QStringLiteral("color: blue;"));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        return place(label, 70, y);
    };
    Label15 = link("Label15", QStringLiteral(LUMAPORT_WEBSITE), 101);
    Label17 = link("Label17", QStringLiteral(LUMAPORT_SUPPORT_EMAIL), 120);
    return page;
}

void SettingsWindow::FormCreate() {
    const int itemHeight = qRound(20.0 * logicalDpiY() / 96.0);
    NavTreeView1->setItemDelegate(new FixedRowHeight(itemHeight, NavTreeView1));

    openfolder->setChecked(settings_.openfolder);
    recurse->setChecked(settings_.recurse);
    Checkupdates->setChecked(settings_.checkupdates);

    Label11->setText(QStringLiteral("Version: ") + versionText_ + architectureText());
    place(Label11, 70, 36);

    if (QAbstractButton* b = overwriteGroup->button(settings_.overwrite))
        b->setChecked(true);

    // More workers than processors only make the run slower; the lowered value is the one
    // saved at exit, whether or not the window is ever opened.
    const int processors = processorCount();
    threadscount->setMaximum(processors);
    if (processors < settings_.threads)
        settings_.threads = processors;
    // A run needs at least one worker; a stored 0 or a negative number would start none.
    if (settings_.threads < 1)
        settings_.threads = 1;

    threadpriority->setCurrentIndex(
        settings_.priority >= 0 && settings_.priority < threadpriority->count() ? settings_.priority
                                                                                : -1);
    threadscount->setValue(settings_.threads);

    NavTreeView1->setCurrentItem(NavTreeView1->topLevelItem(0));
    Notebook1->setCurrentIndex(0);
}

void SettingsWindow::pageChanged(QTreeWidgetItem* current) {
    if (current && !current->parent())
        Notebook1->setCurrentIndex(NavTreeView1->indexOfTopLevelItem(current));
}

void SettingsWindow::openfolderClick(bool checked) {
    settings_.openfolder = checked;
}
void SettingsWindow::recurseClick(bool checked) {
    settings_.recurse = checked;
}
void SettingsWindow::checkUpdatesClicked(bool checked) {
    settings_.checkupdates = checked;
}

void SettingsWindow::threadpriorityChange(int index) {
    if (index >= 0)
        settings_.priority = index;
}

void SettingsWindow::threadscountChange(int value) {
    settings_.threads = value;
}
void SettingsWindow::overwritebuttonClick(int tag) {
    settings_.overwrite = tag;
}
void SettingsWindow::iceBtn1Click() {
    hide();
}

void SettingsWindow::websiteClicked() {
    Shell::instance().openDocument(QStringLiteral(LUMAPORT_WEBSITE));
}

void SettingsWindow::supportEmailClicked() {
    Shell::instance().openDocument(QStringLiteral("mailto:") +
                                   QStringLiteral(LUMAPORT_SUPPORT_EMAIL));
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Label15) {
            websiteClicked();
            return true;
        }
        if (watched == Label17) {
            supportEmailClicked();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsWindow::showOnGeneralPage() {
    NavTreeView1->setCurrentItem(NavTreeView1->topLevelItem(0));
    if (!isVisible())
        centreOverMainWindow();
    show();
    raise();
    activateWindow();
}

void SettingsWindow::uncheckOpenFolder() {
    openfolder->setChecked(false);
    settings_.openfolder = false;
}

void SettingsWindow::centreOverMainWindow() {
    QWidget* main = parentWidget();
    if (!main)
        return;
    const QRect frame = main->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
}
