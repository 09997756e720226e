// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/conversion_list_view.h"

#include "ui/palette_colours.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// Shows a flat list of entries with a clickable header and lets the focused entry be moved by drag
// and drop. The header keeps no check state: it reads and writes it through the model and repaints
// when the model signals a change, a link made in setFilesModel. During a drag, dragMoveEvent
// stores a drop mark, paintEvent draws it, and dropEvent clears it and passes the move to the
// model. Until setFilesModel has run, the drag handlers refuse everything and no mark is drawn.
constexpr int kHeaderHeight = 28;
constexpr int kRowHeight = 20;
constexpr int kBoxMargin = 4;

class ConversionRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the base class's width and replaces the height with the largest of three demands. With
    // rowHeight_ 0 and a font 14 pixels high the result is max(20, 0, 18) = 20; with pictures 96
    // pixels high, rowHeight_ is 100 and wins.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The classic 20 pixels, or more for pictures and for a font that needs more.
        s.setHeight(std::max({kRowHeight, rowHeight_, option.fontMetrics.height() + 4}));
        return s;
    }
    // Written by setPictureSize; 0 means that pictures ask for no extra height.
    int rowHeight_ = 0;
};
} // namespace

// ---- header ----

ConversionListHeader::ConversionListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    // Sections can be reordered, so visual and logical indexes may differ; the code here addresses
    // columns by logical index.
    setSectionsMovable(true);
    setHighlightSections(false);
    setFixedHeight(kHeaderHeight);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Presses on the check box are consumed in mousePressEvent and never reach the base class, so
    // they cause no headerClicked.
    connect(this, &QHeaderView::sectionClicked, this, &ConversionListHeader::headerClicked);
}

// Changes only what is painted; no sorting starts here.
void ConversionListHeader::setSortGlyph(int column, Qt::SortOrder order) {
    glyphColumn_ = column;
    glyphOrder_ = order;
    viewport()->update();
}

QSize ConversionListHeader::checkBoxSize() const {
    return QSize(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
                 style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this));
}

// The hit area for the mouse handlers. It follows horizontal scrolling through the section's
// viewport position. A 16-pixel box in the 28-pixel header starts at y = 6. With column 0 hidden
// the rectangle is empty and contains no point, so clicks go to the base class.
QRect ConversionListHeader::checkBoxRect() const {
    if (isSectionHidden(0))
        return {};
    const QSize box = checkBoxSize();
    const int left = sectionViewportPosition(0) + kBoxMargin;
    return QRect(QPoint(left, (height() - box.height()) / 2), box);
}

void ConversionListHeader::initStyleOptionForIndex(QStyleOptionHeader* option,
                                                   int logicalIndex) const {
    // Must come first: the base class fills in the option, and the lines below override its sort
    // indicator and text.
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The desktop's convention (GNOME, KDE, file managers): the glyph points down after a
    // descending sort (Z to A), up after an ascending one. The styles draw SortUp as an
    // upward arrow.
    if (logicalIndex == glyphColumn_)
        option->sortIndicator = glyphOrder_ == Qt::AscendingOrder ? QStyleOptionHeader::SortUp
                                                                  : QStyleOptionHeader::SortDown;
    else
        option->sortIndicator = QStyleOptionHeader::None;
    // Column 0 draws its caption itself, to the right of the check box.
    if (logicalIndex == 0)
        option->text.clear();
}

// The base class paints the background and the sort glyph; for column 0 the check box and caption
// then go on top.
void ConversionListHeader::paintSection(QPainter* painter, const QRect& rect,
                                        int logicalIndex) const {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (logicalIndex != 0 || !model())
        return;
    painter->save();
    // The base class leaves an emptied clip behind; without a fresh one nothing below shows.
    painter->setClipRect(rect);
    QStyleOptionButton box;
    box.initFrom(this);
    const QSize size = checkBoxSize();
    // The same placement as checkBoxRect. The two must change together, or clicks would miss the
    // drawn box.
    box.rect = QRect(
        QPoint(rect.left() + kBoxMargin, rect.top() + (rect.height() - size.height()) / 2), size);
    // Only Qt::Checked shows a tick; any other value the model returns draws an empty box.
    const bool checked =
        model()->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt() == Qt::Checked;
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
    const QString text = model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
    // With a box 16 pixels wide the caption starts 22 pixels into the section (4 + 16 + 2) and
    // ends 4 before its right edge.
    QRect textRect = rect.adjusted(kBoxMargin + size.width() + 2, 0, -kBoxMargin, 0);
    // Leaves room for the sort glyph, which the base class has already painted; a long caption is
    // elided before it.
    if (glyphColumn_ == 0)
        textRect.setRight(textRect.right() - 16);
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

// A left press on the box is held back from the base class, so it starts neither a section click
// nor a section move. The toggle itself waits for the release.
void ConversionListHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && checkBoxRect().contains(event->position().toPoint())) {
        pressOnBox_ = true;
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void ConversionListHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (pressOnBox_ && event->button() == Qt::LeftButton) {
        // Cleared wherever the button comes up, so letting go outside the box cancels the toggle.
        pressOnBox_ = false;
        if (checkBoxRect().contains(event->position().toPoint()) && model()) {
            const bool checked =
                model()->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt() == Qt::Checked;
            // Only the model is changed here; the repaint follows from its headerCheckChanged
            // signal.
            model()->setHeaderData(0, Qt::Horizontal, checked ? Qt::Unchecked : Qt::Checked,
                                   Qt::CheckStateRole);
        }
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void ConversionListHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click on the box is another toggle, not a resize of the column.
    if (event->button() == Qt::LeftButton && checkBoxRect().contains(event->position().toPoint())) {
        // Qt sends a double-click event in place of the second press, so it is treated as a press;
        // the release that follows then toggles again.
        mousePressEvent(event);
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// ---- view ----

ConversionListView::ConversionListView(QWidget* parent) : QTreeView(parent) {
    header_ = new ConversionListHeader(this);
    setHeader(header_);
    // setItemDelegate takes no ownership; the parent given here is what deletes the delegate.
    delegate_ = new ConversionRowDelegate(this);
    setItemDelegate(delegate_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // One row is measured for the whole list, which relies on the delegate giving every row the
    // same height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The view draws its own mark in paintEvent.
    setDropIndicatorShown(false);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setIconSize(QSize(16, 16));
    // The list sorts itself on a header click; Qt's own sorting would also make the headers
    // unclickable, so they are made clickable again.
    setSortingEnabled(false);
    header_->setSectionsClickable(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setTextElideMode(Qt::ElideRight);
}

// The cast holds because the constructor stores a ConversionRowDelegate in delegate_ and nothing
// replaces it. A box 96 pixels high gives rows of at least 100.
void ConversionListView::setPictureSize(const QSize& box) {
    auto* rows = static_cast<ConversionRowDelegate*>(delegate_);
    if (box.isValid()) {
        setIconSize(box);
        rows->rowHeight_ = box.height() + 4;
    } else {
        setIconSize(QSize(16, 16));
        rows->rowHeight_ = 0;
    }
    // Uniform row heights are measured once: a new height needs a new layout.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void ConversionListView::setFilesModel(ConversionListModel* model) {
    model_ = model;
    setModel(model);
    // A stretching last section would compete with the file column for the spare width.
    header_->setStretchLastSection(false);
    // The file column takes the width the other columns leave.
    header_->setSectionResizeMode(ConversionListModel::ColFile, QHeaderView::Stretch);
    // Starting at 1 leaves column 0 alone; the stretch set above survives only while ColFile is 0.
    for (int c = 1; c < ConversionListModel::ColumnCount; ++c)
        header_->setSectionResizeMode(c, QHeaderView::Interactive);
    header_->resizeSection(ConversionListModel::ColFormat, 150);
    header_->resizeSection(ConversionListModel::ColImages, 100);
    header_->resizeSection(ConversionListModel::ColStatus, 100);
    connect(model, &ConversionListModel::headerCheckChanged, header_,
            [this] { header_->viewport()->update(); });
}

QList<int> ConversionListView::selectedPositions() const {
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows(0))
        rows.append(i.row());
    // The selection model reports rows in no promised order, so they are sorted into list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Splits the entry under the point at half its height: for a row 20 pixels high with its top at
// 40, y = 49 is Above and y = 50 is Below. Away from any entry the result is Nowhere and the
// target -1. A null target is allowed.
ConversionListModel::DropPlace ConversionListView::dropPlaceAt(const QPoint& pos,
                                                               int* target) const {
    const QModelIndex index = indexAt(pos);
    if (target)
        *target = index.isValid() ? index.row() : -1;
    if (!index.isValid())
        return ConversionListModel::DropPlace::Nowhere;
    const QRect r = visualRect(index);
    return pos.y() < r.top() + r.height() / 2 ? ConversionListModel::DropPlace::Above
                                              : ConversionListModel::DropPlace::Below;
}

void ConversionListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The base class paints first, so that the grid lines lie over the cell backgrounds.
    QTreeView::drawRow(painter, option, index);
    painter->save();
    painter->setPen(listGridColour(palette()));
    const QRect r = option.rect;
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    for (int v = 0; v < header_->count(); ++v) {
        const int logical = header_->logicalIndex(v);
        if (header_->isSectionHidden(logical))
            continue;
        // The section's last pixel column: a section at 100 that is 150 wide gets its line at x =
        // 249.
        const int x = header_->sectionViewportPosition(logical) + header_->sectionSize(logical) - 1;
        painter->drawLine(x, r.top(), x, r.bottom());
    }
    painter->restore();
}

void ConversionListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // The list may have become shorter since the mark was set, so the row is checked against the
    // current count.
    if (markRow_ < 0 || !model_ || markRow_ >= model_->count())
        return;
    QPainter p(viewport());
    const QRect row = visualRect(model_->index(markRow_, 0));
    const int y = markPlace_ == ConversionListModel::DropPlace::Above ? row.top() : row.bottom();
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawLine(0, y, viewport()->width(), y);
}

// The format alone is not enough: the bytes must also equal this model's current drag token. A
// true result implies that model_ is set, which dropEvent relies on.
bool ConversionListView::fromThisList(const QMimeData* mime) const {
    if (!mime || !model_ || !mime->hasFormat(ConversionListModel::entryMimeType()))
        return false;
    return mime->data(ConversionListModel::entryMimeType()) == model_->dragToken();
}

void ConversionListView::startDrag(Qt::DropActions) {
    // Only the focused entry moves; the drop handler moves it, so nothing is removed here.
    const QModelIndex focused = currentIndex();
    if (!focused.isValid() || !model_)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(model_->mimeData({focused}));
    // Runs until the drag ends. Qt deletes the QDrag object itself, so it must be on the heap and
    // is not deleted here.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // Covers a drag that ended without a drop on this view.
    markRow_ = -1;
    viewport()->update();
}

void ConversionListView::dragEnterEvent(QDragEnterEvent* event) {
    if (fromThisList(event->mimeData())) {
        QTreeView::dragEnterEvent(event);
        // Comes after the base class, which may have ignored the event by its own rules.
        event->acceptProposedAction();
    } else {
        // An ignored drag is offered to the parent widgets, so files from outside can still be
        // taken there.
        event->ignore();
    }
}

void ConversionListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!fromThisList(event->mimeData())) {
        event->ignore();
        return;
    }
    QTreeView::dragMoveEvent(event); // scrolls near the edges
    int target = -1;
    const ConversionListModel::DropPlace place = dropPlaceAt(event->position().toPoint(), &target);
    markRow_ = place == ConversionListModel::DropPlace::Nowhere ? -1 : target;
    markPlace_ = place;
    event->acceptProposedAction();
    // Repaints the whole viewport, which erases the old mark and draws the new one.
    viewport()->update();
}

void ConversionListView::dragLeaveEvent(QDragLeaveEvent* event) {
    QTreeView::dragLeaveEvent(event);
    markRow_ = -1;
    viewport()->update();
}

// The base class is not called, since the model does the move itself. The mark goes first, so a
// refused drop clears it too.
void ConversionListView::dropEvent(QDropEvent* event) {
    markRow_ = -1;
    viewport()->update();
    if (!fromThisList(event->mimeData())) {
        event->ignore();
        return;
    }
    int target = -1;
    const ConversionListModel::DropPlace place = dropPlaceAt(event->position().toPoint(), &target);
    const QModelIndex focused = currentIndex();
    // What moves is the current entry, not one read from the drag's data. A drop on empty space is
    // passed on as target -1 with Nowhere.
    if (focused.isValid())
        model_->moveEntry(focused.row(), target, place);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ConversionListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    // Double clicks on empty space are left out. The signal carries no row.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        emit entryDoubleClicked();
}
