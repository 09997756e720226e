// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/properties_window.h"

#include "ui/palette_colours.h"
#include "ui/text_fit.h"
#include "ui/thumbnail_pictures.h"

#include "core/readers/reader_registry.h"
#include "ui/anchor_panel.h"
#include "ui/icons/icons.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Shows what the readers report about one list entry as a two-level tree, with buttons that step
// through the list. showNode looks up the entry, empties the model and the preview, and for an
// existing file runs fillProperties, which loads the groups, expands the tree, fits the columns
// and asks for the preview. The model keeps no node objects: the internal id of an index tells
// which group a row belongs to. Pictures may arrive later through the ready signal, which is
// matched against previewPath_. Column fitting is finished in showEvent, since widths can be
// judged only once the window is visible.
constexpr int kClientWidth = 434;
constexpr int kClientHeight = 299;
constexpr int kRowHeight = 20;
constexpr int kNamesWidth = 186; // the "Properties" column at least
constexpr int kIconSize = 18;
constexpr int kTypeAheadPauseMs = 500;
// Top-level rows have an internal id of 0; a row below group g has g + 1.
constexpr quintptr kTopLevel = 0;

// Besides painting, this delegate serves PropertiesTree::contentsWidth, which asks it for the
// width of every row.
class PropertyRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The design's row height, taller where a large font needs it.
        const int text = QFontMetrics(option.font).height() + 4;
        // A font 14 pixels high needs 18, so the row stays at 20; one 22 pixels high needs 26, and
        // the row grows to that.
        return {QStyledItemDelegate::sizeHint(option, index).width(), qMax(kRowHeight, text)};
    }
};

} // namespace

QColor propertyCellColor(bool topLevel, int siblingIndex) {
    if (topLevel)
        return propertyRowColour(QGuiApplication::palette(), true, siblingIndex);
    return propertyRowColour(QGuiApplication::palette(), false, siblingIndex);
}

// ---- model ----

void PropertiesModel::setGroups(const QList<PropertyGroup>& groups) {
    // The groups may change only between these two calls. The reset makes views drop their
    // indexes, whose ids are positions in the old list and would point at wrong rows in the new
    // one.
    beginResetModel();
    groups_ = groups;
    endResetModel();
}

// Rows are not range-checked here, so the index must come from this model since its last reset.
// The pointer leads into groups_ and holds only until the next setGroups or clear.
const ImageProperty* PropertiesModel::property(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    if (index.internalId() == kTopLevel)
        return &groups_[index.row()].group;
    // An id of 3 with row 1 is the second row of the third group: groups_[2].rows[1].
    return &groups_[qsizetype(index.internalId() - 1)].rows[index.row()];
}

QModelIndex PropertiesModel::index(int row, int column, const QModelIndex& parent) const {
    // Rejects rows and columns outside rowCount and columnCount, which is what lets property()
    // index the lists unchecked.
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, kTopLevel);
    // Row 1 below group 2 gets the id 3. Without the added one, the rows of the first group would
    // get 0 and pass for top-level rows.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex PropertiesModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kTopLevel)
        return {};
    // Undoes the id made in index(): 3 leads back to group row 2. The parent is given in column 0,
    // the column that rowCount lets have children.
    return createIndex(int(child.internalId() - 1), 0, kTopLevel);
}

int PropertiesModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(groups_.size());
    // Children hang on column 0 of a group only, and rows below a group have none, so the tree
    // ends at two levels.
    if (parent.column() != 0 || parent.internalId() != kTopLevel)
        return 0;
    return int(groups_[parent.row()].rows.size());
}

int PropertiesModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant PropertiesModel::data(const QModelIndex& index, int role) const {
    // Groups and their rows are both ImageProperty values, so the roles below treat them alike
    // except where topLevel is asked.
    const ImageProperty* p = property(index);
    if (!p)
        return {};
    const bool topLevel = index.internalId() == kTopLevel;
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? p->name : p->value;
    case Qt::ToolTipRole:
        // A long value (a lens, an exposure) is cut at the window's edge; the pointer shows it
        // whole.
        if (index.column() == 1 && !p->value.isEmpty())
            return p->value;
        return {};
    case Qt::DecorationRole:
        if (index.column() == 0)
            return iconByIndex(p->imageIndex, kIconSize);
        return {};
    case Qt::BackgroundRole:
        // The row number counts within the parent, so the alternation starts afresh in each group.
        return propertyCellColor(topLevel, index.row());
    case Qt::ForegroundRole:
        return propertyTextColour(QGuiApplication::palette(), topLevel);
    case Qt::FontRole:
        if (topLevel) {
            // Only the weight is set explicitly; the delegate fills in family and size from the
            // view's font when it resolves the two.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant PropertiesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2)
        return section == 0 ? tr("Properties") : tr("Values");
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags PropertiesModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- tree ----

PropertiesTree::PropertiesTree(QWidget* parent) : QTreeView(parent) {
    setItemDelegate(new PropertyRowDelegate(this));
    // The view then measures one row and uses its height for all, which spares it asking the
    // delegate for each row.
    setUniformRowHeights(true);
    setIconSize(QSize(kIconSize, kIconSize));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // "Values" takes up what the window gains or loses.
    header()->setStretchLastSection(true);
}

void PropertiesTree::drawBranches(QPainter* painter, const QRect& rect,
                                  const QModelIndex& index) const {
    // The fill comes first, or it would cover the expand arrows the base class draws. The
    // background does not depend on the column, so any index of the row will do.
    painter->fillRect(rect, index.data(Qt::BackgroundRole).value<QColor>());
    QTreeView::drawBranches(painter, rect, index);
}

int PropertiesTree::contentsWidth(int column) const {
    if (!model())
        return 0;
    // Filled from the view's own settings, such as font and icon size, so that rows are measured
    // as they would be painted.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = 0;
    const auto measure = [&](const QModelIndex& index, int depth) {
        // With an indentation of 20 and a decorated root, a group starts at 20 and a row below it
        // at 40. The values column is not indented.
        const int indent = column == 0 ? indentation() * (depth + (rootIsDecorated() ? 1 : 0)) : 0;
        widest =
            qMax(widest, indent + itemDelegateForIndex(index)->sizeHint(option, index).width());
    };
    for (int g = 0; g < model()->rowCount(); ++g) {
        const QModelIndex group = model()->index(g, column);
        measure(group, 0);
        // When the values column is measured, group lies in column 1, where rowCount reports no
        // children; its sibling in column 0 is the real parent.
        for (int r = 0; r < model()->rowCount(group.siblingAtColumn(0)); ++r)
            measure(model()->index(r, column, group.siblingAtColumn(0)), 1);
    }
    return widest;
}

void PropertiesTree::keyboardSearch(const QString& search) {
    if (search.isEmpty())
        return;
    // The very first key finds no running timer and also starts with an empty text. A pause of
    // exactly 500 ms still continues the word.
    if (!lastKey_.isValid() || lastKey_.elapsed() > kTypeAheadPauseMs)
        typed_.clear();
    lastKey_.restart();
    typed_ += search;

    // All rows in display order, each group followed by its own rows, including those of collapsed
    // groups.
    QModelIndexList rows;
    for (int g = 0; g < model()->rowCount(); ++g) {
        const QModelIndex group = model()->index(g, 0);
        rows << group;
        for (int r = 0; r < model()->rowCount(group); ++r)
            rows << model()->index(r, 0, group);
    }
    if (rows.isEmpty())
        return;
    // The list holds indexes of column 0, so a current cell in the values column has to be mapped
    // there to be found.
    const QModelIndex current = currentIndex().siblingAtColumn(0);
    // Without a current row indexOf gives -1, and the search starts at the top.
    qsizetype start = qMax<qsizetype>(0, rows.indexOf(current));
    // A first key moves on from the current row, so pressing it again visits the next match.
    if (typed_.size() == 1 && current.isValid())
        ++start;
    // With five rows and the last one current, a first key starts at 5, and 5 % 5 = 0 wraps to the
    // top; the current row is tried last. Longer texts start at the current row, so a row that
    // still matches stays current. Without a match nothing moves, but the typed text is kept for
    // the next key.
    for (qsizetype k = 0; k < rows.size(); ++k) {
        const QModelIndex candidate = rows[(start + k) % rows.size()];
        if (candidate.data().toString().startsWith(typed_, Qt::CaseInsensitive)) {
            setCurrentIndex(candidate);
            return;
        }
    }
}

// ---- window ----

PropertiesWindow::PropertiesWindow(FileList& list, const ReaderRegistry& readers, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      list_(list), readers_(readers) {
    fitTextsOnShow(this); // no caption cut at any font size
    setObjectName(QStringLiteral("propertiesWindow"));
    setWindowTitle(tr("File Properties"));
    auto* panel = new AnchorPanel(QSize(kClientWidth, kClientHeight), this);
    auto* layout = new QVBoxLayout(this);
    // Without margins the panel fills the window, so the rectangles below count from the window's
    // corner.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);

    model_ = new PropertiesModel(this);
    propertiesTree_ = new PropertiesTree;
    propertiesTree_->setObjectName(QStringLiteral("propertiesTree"));
    propertiesTree_->setAccessibleName(tr("File Properties"));
    propertiesTree_->setModel(model_);
    // "Values" gets the rest: 248 of the design's 434, less the frame.
    propertiesTree_->header()->resizeSection(0, kNamesWidth);
    panel->place(propertiesTree_, QRect(0, 0, kClientWidth, 256),
                 AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    // Creates one button of the bottom row and stores it in the member passed as b; position and
    // anchors vary, while top and size are shared.
    auto button = [&](QPushButton*& b, const char* name, const QString& text, const QString& hint,
                      int left, int anchors) {
        b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        // Keeps Enter on the default button, Ok, even while one of the step buttons has the focus.
        b->setAutoDefault(false);
        panel->place(b, QRect(left, 266, 75, 25), anchors);
    };
    button(previousButton_, "previousButton", tr("<<"), tr("Previous file"), 8,
           AnchorLeft | AnchorBottom);
    button(nextButton_, "nextButton", tr(">>"), tr("Next file"), 104, AnchorLeft | AnchorBottom);
    button(okButton_, "okButton", tr("Ok"), tr("Close window"), 351, AnchorRight | AnchorBottom);
    okButton_->setDefault(true);
    connect(previousButton_, &QPushButton::clicked, this, &PropertiesWindow::showPrevious);
    connect(nextButton_, &QPushButton::clicked, this, &PropertiesWindow::showNext);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    // Resizable, the design its smallest size: long values (a lens, an exposure) need room.
    setSizeGripEnabled(true);
    setMinimumSize(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight);
}

const FileEntry* PropertiesWindow::currentEntry() const {
    return currentNode_ ? list_.item(currentNode_) : nullptr;
}

void PropertiesWindow::showNode(NodeId node) {
    const FileEntry* entry = node ? list_.item(node) : nullptr;
    if (!entry)
        return;
    // Set before the file is looked at, so stepping goes on past entries whose file is missing.
    currentNode_ = node;
    model_->clear();
    const QString path = entry->fullpath;
    if (preview_) {
        preview_->clear();
        // A picture of the former file that becomes ready from now on no longer matches and is
        // ignored.
        previewPath_.clear();
    }
    // isFile follows links; a folder or a missing file leaves the tree empty and the caption
    // as it was.
    if (QFileInfo(path).isFile()) {
        fillProperties(path);
        setWindowTitle(QFileInfo(path).fileName());
    }
    // Node 0 means there is no neighbour, so the buttons go grey at the ends of the list. This
    // also runs for entries without a readable file.
    previousButton_->setEnabled(list_.previousNode(node) != 0);
    nextButton_->setEnabled(list_.nextNode(node) != 0);
}

void PropertiesWindow::fillProperties(const QString& path) {
    model_->clear();
    QList<PropertyGroup> groups = propertyGroups(readers_, path);
    // An empty tree said nothing; the user learns why the file cannot be read.
    if (groups.isEmpty())
        groups.append(unreadableGroup(readers_, path));
    model_->setGroups(groups);
    // The model reset has collapsed the groups, so they are expanded again after each load.
    propertiesTree_->expandAll();
    fitColumns();
    showPreview(path);
}

void PropertiesWindow::fitColumns() {
    // The names take what they need (bold group names, "Has Alpha Channel" at a large font);
    // the values the rest of the window, which grows for them up to most of the screen and
    // never shrinks: a size the user gave it is kept.
    QHeaderView* header = propertiesTree_->header();
    const int names = qMax(propertiesTree_->contentsWidth(0), kNamesWidth);
    header->resizeSection(0, names);
    // Before the window is shown its viewport has no settled width to compare with; showEvent
    // calls this method again.
    if (!isVisible())
        return;
    const int values = propertiesTree_->contentsWidth(1);
    const int has = propertiesTree_->viewport()->width() - names;
    if (values <= has)
        return;
    const QScreen* screen = this->screen();
    // Without a screen the limit is the present width, so the window does not grow.
    const int widest = screen ? screen->availableGeometry().width() * 9 / 10 : width();
    // A window 434 wide with 240 for values that need 300 grows to 494; on a screen with 1000
    // available it would stop at 900.
    const int wanted = qMin(width() + values - has, widest);
    // A window already wider than the limit is left alone rather than cut down to it.
    if (wanted > width())
        resize(wanted, height());
}

void PropertiesWindow::setPictures(ThumbnailPictures* pictures) {
    // The first pictures object stays for good; a second call would otherwise add another column
    // and widen the window again.
    if (pictures_ || !pictures)
        return;
    pictures_ = pictures;
    // A column beside the tree for the picture; the tree and the buttons keep their design.
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setWordWrap(true);
    preview_->setFixedWidth(kPreviewWidth);
    preview_->setAccessibleName(tr("Preview"));
    // The cast relies on the constructor having installed a QVBoxLayout. Turning its direction
    // puts the preview to the right of the panel.
    static_cast<QBoxLayout*>(layout())->setDirection(QBoxLayout::LeftToRight);
    layout()->addWidget(preview_);
    // The window is as large as the design beside the picture, also once the design has grown
    // for a larger font.
    setMinimumSize(minimumWidth() + kPreviewWidth, minimumHeight());
    resize(width() + kPreviewWidth, height());
    // The pictures are shared, so ready also reports files this window does not show. With this as
    // context, the connection ends with the window.
    connect(pictures_, &ThumbnailPictures::ready, this, [this](const QString& path) {
        if (path == previewPath_)
            showPreview(path);
    });
}

void PropertiesWindow::showPreview(const QString& path) {
    if (!preview_)
        return;
    // Noted before the picture is requested, so that a later ready signal for this path is
    // recognised.
    previewPath_ = path;
    // A square of 176 - 16 = 160 leaves 8 pixels on either side of a picture that fills it.
    const QPixmap picture = pictures_->picture(path, QSize(kPreviewWidth - 16, kPreviewWidth - 16),
                                               devicePixelRatioF());
    preview_->setPixmap(picture);
    // A label shows either a picture or a text, so the text replaces the null pixmap. The dots
    // stand until ready calls this method again; a path the cache lists as having no picture gets
    // the message instead.
    if (picture.isNull())
        preview_->setText(pictures_->cache().hasNone(path)
                              ? tr("The picture cannot be decoded: the file is damaged or "
                                   "incomplete.")
                              : tr("..."));
}

void PropertiesWindow::showPrevious() {
    // The neighbour is looked up at the click, so changes to the list since showNode count.
    if (const NodeId node = list_.previousNode(currentNode_))
        showNode(node);
}

void PropertiesWindow::showNext() {
    if (const NodeId node = list_.nextNode(currentNode_))
        showNode(node);
}

void PropertiesWindow::showEvent(QShowEvent* event) {
    if (QWidget* owner = parentWidget()) {
        // An owner at 100 and 1000 wide puts a window 434 wide at 100 + 283 = 383. This happens at
        // every show, so an earlier position is not kept.
        const QRect o = owner->window()->geometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    okButton_->setFocus();
    QDialog::showEvent(event);
    // Makes up for the calls that returned early while the window was hidden. It runs after
    // centring, so any growth extends to the right.
    fitColumns();
}
