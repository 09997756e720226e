// SPDX-License-Identifier: GPL-3.0-or-later
// The file properties window: what the readers tell about one file of the conversion list, as
// a two-column tree with a group per image, and buttons that step along the list without
// closing the window.
//
// Threads: UI thread only.
#pragma once

#include "core/list/file_list.h"
#include "core/readers/image_properties.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QTreeView>

class QLabel;
class QPushButton;
class ThumbnailPictures;
class ReaderRegistry;

// Cell colour of a row: top-level rows share one colour, the rows below alternate by their
// position among their siblings (counted from 0).
QColor propertyCellColor(bool topLevel, int siblingIndex);

// The rows of the tree: groups at the top level, their rows one level down.
class PropertiesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    void setGroups(const QList<PropertyGroup>& groups);
    void clear() { setGroups({}); }
    const QList<PropertyGroup>& groups() const { return groups_; }
    // The row behind an index; null for an invalid one.
    const ImageProperty* property(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<PropertyGroup> groups_;
};

// The tree view; typing finds a row by the start of its name, over all rows, and a pause of
// more than half a second starts a new search.
class PropertiesTree : public QTreeView {
    Q_OBJECT
public:
    explicit PropertiesTree(QWidget* parent = nullptr);
    void keyboardSearch(const QString& search) override;
    // The width a column needs for the texts of every row, also of rows scrolled out of view
    // (sizeHintForColumn looks at the visible ones only), indentation included.
    int contentsWidth(int column) const;

protected:
    // The row's colour fills its whole first cell, indentation included.
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;

private:
    QString typed_;
    QElapsedTimer lastKey_;
};

class PropertiesWindow : public QDialog {
    Q_OBJECT
public:
    // list: the conversion list whose entries the window shows and steps through; readers:
    // what describes a file. Both must outlive the window.
    PropertiesWindow(FileList& list, const ReaderRegistry& readers, QWidget* parent = nullptr);

    // Shows the entry of a list node; a null or removed node changes nothing.
    void showNode(NodeId node);
    // Rebuilds the tree for a file (left empty when no reader can describe it).
    void fillProperties(const QString& path);

    // The entry shown; 0 before the first showNode.
    NodeId currentNode() const { return currentNode_; }
    // That node's list entry, or null when it has left the list.
    const FileEntry* currentEntry() const;
    PropertiesModel* properties() const { return model_; }

    // A preview of the file beside the tree, with its rotation, mirror and crop applied, from
    // these pictures (shared with the list; they must outlive the window).
    void setPictures(ThumbnailPictures* pictures);

public slots:
    // "<<" and ">>": the previous or next entry of the list, if any.
    void showPrevious();
    void showNext();

protected:
    void showEvent(QShowEvent* event) override;

private:
    FileList& list_;
    const ReaderRegistry& readers_;
    PropertiesModel* model_ = nullptr;
    NodeId currentNode_ = 0;
    PropertiesTree* propertiesTree_ = nullptr;
    QPushButton* previousButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* okButton_ = nullptr;

    void showPreview(const QString& path);
    void fitColumns();
    static constexpr int kPreviewWidth = 176;
    ThumbnailPictures* pictures_ = nullptr;
    QLabel* preview_ = nullptr;
    QString previewPath_;
};
