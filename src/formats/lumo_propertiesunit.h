// The file properties window: what the readers tell about one file of the conversion list, as
// a two-column tree with a group per image, and buttons that step along the list without
// closing the window.
//
// Threads: UI thread only.
#pragma once

#include "formats/files_item.h"
#include "formats/property_rows.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QTreeView>

class QPushButton;

// Cell colour of a row: top-level rows share one colour, the rows below alternate by their
// position among their siblings (counted from 0).
QColor propertyCellColor(bool topLevel, int siblingIndex);

// The rows of the tree: groups at the top level, their rows one level down.
class TPropertiesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    void setGroups(const QList<TPropertyGroup>& groups);
    void clear() { setGroups({}); }
    const QList<TPropertyGroup>& groups() const { return groups_; }
    // The row behind an index; null for an invalid one.
    const TImageProperty* property(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<TPropertyGroup> groups_;
};

// The tree view; typing finds a row by the start of its name, over all rows, and a pause of
// more than half a second starts a new search.
class TPropertiesTree : public QTreeView {
    Q_OBJECT
public:
    explicit TPropertiesTree(QWidget* parent = nullptr);
    void keyboardSearch(const QString& search) override;

private:
    QString typed_;
    QElapsedTimer lastKey_;
};

class TPropertiesForm : public QDialog {
    Q_OBJECT
public:
    // list: the conversion list whose entries the window shows and steps through.
    explicit TPropertiesForm(TFileList& list, QWidget* parent = nullptr);
    ~TPropertiesForm() override;

    // Shows the entry of a list node; a null or removed node changes nothing.
    void setnode(TNodeId node);
    // Rebuilds the tree for a file (left empty when no reader can describe it).
    void FillProperties(const QString& path);

    // The entry shown; 0 before the first setnode.
    TNodeId CurrentNode = 0;
    // That node's list entry, or null when it has left the list.
    const TFilesItem* CurrentItem() const;
    TPropertiesModel* properties() const { return model_; }

    TPropertiesTree* VST3 = nullptr;
    QPushButton* prevButton = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* Button1 = nullptr;

public slots:
    void prevButtonClick();
    void nextButtonClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFileList& list_;
    TPropertiesModel* model_ = nullptr;
};

// The program's one properties window; set while it exists.
extern TPropertiesForm* PropertiesForm;
