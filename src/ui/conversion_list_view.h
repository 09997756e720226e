// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion list's view: a flat QTreeView over ConversionListModel with grid lines, shaded
// rows, a header check box that checks or unchecks every entry, a sort glyph, and moving the
// focused entry by drag and drop within the list.
//
// Threads: UI thread only.
#pragma once

#include "ui/conversion_list_model.h"

#include <QHeaderView>
#include <QTreeView>

class QStyledItemDelegate;

class ConversionListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ConversionListHeader(QWidget* parent = nullptr);
    // The sort glyph: column and direction (column -1: none).
    void setSortGlyph(int column, Qt::SortOrder order);
    int sortGlyphColumn() const { return glyphColumn_; }
    Qt::SortOrder sortGlyphOrder() const { return glyphOrder_; }
    // Where column 0's check box is drawn, in header coordinates.
    QRect checkBoxRect() const;

signals:
    // A click on a header outside the check box (the logical column).
    void headerClicked(int column);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QSize checkBoxSize() const;
    int glyphColumn_ = -1;
    Qt::SortOrder glyphOrder_ = Qt::DescendingOrder;
    bool pressOnBox_ = false;
};

class ConversionListView : public QTreeView {
    Q_OBJECT
public:
    explicit ConversionListView(QWidget* parent = nullptr);
    void setFilesModel(ConversionListModel* model);
    ConversionListModel* filesModel() const { return model_; }
    ConversionListHeader* filesHeader() const { return header_; }

    // Rows tall enough for pictures of `box` logical pixels (an invalid size: the classic rows
    // with small icons).
    void setPictureSize(const QSize& box);

    // Selected positions in list order.
    QList<int> selectedPositions() const;
    // Where a drop at this viewport point lands, and on which entry (-1: none).
    ConversionListModel::DropPlace dropPlaceAt(const QPoint& viewportPos, int* target) const;

signals:
    void entryDoubleClicked();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool fromThisList(const QMimeData* mime) const;
    ConversionListModel* model_ = nullptr;
    ConversionListHeader* header_ = nullptr;
    QStyledItemDelegate* delegate_ = nullptr;
    // The drop mark: the entry and the place, while a drag is over the list.
    int markRow_ = -1;
    ConversionListModel::DropPlace markPlace_ = ConversionListModel::DropPlace::Nowhere;
};
