// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion list's entries: a flat model holding one FileEntry per entry with its check
// state, in the order the user sees. It answers the list interface the conversion engine and
// the properties window use, keeps what the header check box needs up to date as entries
// change (so adding n entries costs time in proportion to n), sorts stably and moves entries.
//
// Threads: UI thread only. Workers reach it through blocking queued calls.
#pragma once

#include "core/list/file_list.h"

#include <QAbstractTableModel>
#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <vector>

// Three-way comparison of two entries for a sort column (0 name, 1 format, 2 images, 3 status
// text), by UTF-16 code units; the name ignores the case of the ASCII letters only.
int compareEntries(const FileEntry& a, const FileEntry& b, int column);

class ThumbnailPictures;

class ConversionListModel : public QAbstractTableModel, public FileList {
    Q_OBJECT
public:
    enum Column { ColFile = 0, ColFormat = 1, ColImages = 2, ColStatus = 3, ColumnCount = 4 };
    // Where a dragged entry lands relative to the entry under the drop point.
    enum class DropPlace { Nowhere, Above, On, Below };

    explicit ConversionListModel(QObject* parent = nullptr);

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // FileList
    int count() const override { return int(entries_.size()); }
    NodeId nodeAt(int position) const override;
    int positionOf(NodeId node) const override;
    FileEntry* item(NodeId node) override;
    bool isChecked(NodeId node) const override;
    void setChecked(NodeId node, bool checked) override;
    void setStatus(NodeId node, const FileStatus& status) override;

    // Appends entries at the end, checked, and recomputes the header box. Returns the id of
    // the first new entry (the others follow in order).
    NodeId append(const FileEntry& entry);
    NodeId append(const QList<FileEntry>& entries);
    // Whether an entry with this full path is in the list.
    bool containsPath(const QString& fullpath) const;
    const FileEntry& at(int position) const { return entries_[size_t(position)].item; }
    bool checkedAt(int position) const { return entries_[size_t(position)].checked; }
    QModelIndex indexOfNode(NodeId node, int column = 0) const;

    // Removes the entries at these positions at once (any order, duplicates ignored).
    void removePositions(QList<int> positions);
    void clear();
    // Stable sort of all entries; entries that compare equal keep their order either way.
    void sortBy(int column, bool descending);
    // Moves the entry at `from` before or after the entry at `target` (Above: before it; On,
    // Below: after it; Nowhere: no move). Returns whether the entry moved.
    bool moveEntry(int from, int target, DropPlace place);

    // The header check box: checked when the list holds entries and none is unchecked.
    bool headerChecked() const { return headerChecked_; }
    void updateHeaderCheck();
    int uncheckedCount() const { return uncheckedCount_; }

    // Colour of the rows at even positions (the 1st, 3rd, ...).
    // The classic light grey where the palette's text reads on it, else the palette's own
    // alternate base (a dark theme's light text on light grey could not be read).
    static QColor evenRowColor();
    static QString entryMimeType();
    // What a drag from this model carries, so the list takes drops only from itself.
    QByteArray dragToken() const;

    // Thumbnails in place of the file icons, `box` logical pixels large (null: the icons).
    // They come as they are made; a row without one yet shows its icon meanwhile.
    void showThumbnails(ThumbnailPictures* pictures, const QSize& box, qreal ratio);
    bool thumbnailsShown() const { return pictures_ != nullptr; }

signals:
    void headerCheckChanged(bool checked);

private:
    struct Entry {
        NodeId id;
        FileEntry item;
        bool checked;
    };
    void setCheckedAt(int position, bool checked);
    void indexDirty() { indexValid_ = false; }
    void pathAdded(const QString& p) { ++paths_[p]; }
    void pathRemoved(const QString& p);
    QIcon iconFor(const QString& fullpath) const;
    // Ready, but its picture could not be made (thumbnails shown): a damaged file.
    bool unreadable(const Entry& e) const;

    std::vector<Entry> entries_;
    NodeId nextId_ = 1;
    int uncheckedCount_ = 0;
    // Shown checked when the window opens, before the first change to the list.
    bool headerChecked_ = true;
    QHash<QString, int> paths_;
    mutable QHash<NodeId, int> positions_;
    mutable bool indexValid_ = true;
    mutable QHash<QString, QIcon> icons_;
    QFileIconProvider iconProvider_;
    ThumbnailPictures* pictures_ = nullptr;
    QSize thumbnailBox_;
    qreal thumbnailRatio_ = 1.0;
    QMetaObject::Connection picturesReady_;
};
