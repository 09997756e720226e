// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/conversion_list_model.h"

#include "ui/palette_colours.h"
#include "ui/thumbnail_pictures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <numeric>

namespace {
// Keeps the conversion list's rows in one vector and presents them by row to Qt's views and by
// node id to other callers. Derived state follows each change: a count of unchecked entries drives
// the header box, a counter per path answers containsPath, and a map rebuilt on demand turns ids
// into positions. Code that removes or reorders entries must mark that map stale before it tells
// the views, which may look up ids while they react. Thumbnails come from an optional outside
// source, with file icons as the fallback.
const char* const kHeaders[] = {"  File", "Format", "Images", "Status"};

char16_t upperAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Code-unit order; a text that is a prefix of the other comes first.
int compareUnits(QStringView a, QStringView b, bool upperAsciiLetters) {
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        // Folding to upper case makes "a.jpg" and "A.jpg" equal and puts '_' (95) after every
        // ASCII letter (65 to 90).
        if (upperAsciiLetters) {
            x = upperAscii(x);
            y = upperAscii(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
} // namespace

int compareEntries(const FileEntry& a, const FileEntry& b, int column) {
    switch (column) {
    case ConversionListModel::ColFile:
        return compareUnits(a.name, b.name, true);
    case ConversionListModel::ColFormat:
        return compareUnits(a.format, b.format, false);
    case ConversionListModel::ColImages:
        return compareUnits(a.images, b.images, false);
    case ConversionListModel::ColStatus:
        // Sorts by the text shown for the status, not by the order of the StatusKind values.
        return compareUnits(statusText(a.status.kind), statusText(b.status.kind), false);
    default:
        return 0;
    }
}

ConversionListModel::ConversionListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ConversionListModel::showThumbnails(ThumbnailPictures* pictures, const QSize& box,
                                         qreal ratio) {
    // Without this, a replaced source would go on triggering repaints. The new source is kept as a
    // bare pointer that data() uses, so it must stay alive until this is called again with another
    // one or null.
    disconnect(picturesReady_);
    pictures_ = pictures;
    thumbnailBox_ = box;
    thumbnailRatio_ = ratio;
    if (pictures_)
        // A view repaints only its visible rows, so one change of the whole column costs no
        // more than finding the entry's row.
        picturesReady_ = connect(pictures_, &ThumbnailPictures::ready, this, [this] {
            // A file without a picture cannot be read: its status says so too.
            if (count() > 0)
                emit dataChanged(index(0, ColFile), index(count() - 1, ColStatus),
                                 {Qt::DecorationRole, Qt::DisplayRole, Qt::ToolTipRole});
        });
    if (count() > 0)
        emit dataChanged(index(0, ColFile), index(count() - 1, ColFile), {Qt::DecorationRole});
}

bool ConversionListModel::unreadable(const Entry& e) const {
    // Known only once its picture was tried; a run's status tells more and stays.
    return pictures_ && e.item.status.kind == StatusKind::ready &&
           pictures_->cache().hasNone(e.item.fullpath);
}

QColor ConversionListModel::evenRowColor() {
    return listShadeColour(QGuiApplication::palette());
}

QString ConversionListModel::entryMimeType() {
    return QStringLiteral("application/x-lumaport-list-entry");
}

int ConversionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int ConversionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConversionListModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid, foreign and out-of-range indexes, which keeps the lookup in entries_ within
    // bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& e = entries_[size_t(index.row())];
    switch (role) {
    case Qt::ToolTipRole:
        // A failed entry tells why where the pointer rests on its status.
        if (index.column() == ColStatus && !e.item.status.message.isEmpty())
            return e.item.status.message;
        // Reached only when the entry has no message of its own, which takes precedence.
        if (index.column() == ColStatus && unreadable(e))
            return tr("The photo's picture cannot be decoded: the file is damaged or incomplete. "
                      "File Properties tells more.");
        // Cells with no special tip show their own text as the tip.
        [[fallthrough]];
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case ColFile:
            return e.item.name;
        case ColFormat:
            return e.item.format;
        case ColImages:
            return e.item.images;
        case ColStatus:
            if (unreadable(e))
                return tr("Cannot be read");
            return statusText(e.item.status.kind);
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() != ColFile)
            return {};
        if (pictures_) {
            // A null picture means either not made yet or impossible to make. hasNone tells the
            // two apart: the second case shows the broken picture, the first falls through to the
            // file icon.
            const QPixmap picture =
                pictures_->cellPicture(e.item.fullpath, thumbnailBox_, thumbnailRatio_);
            if (!picture.isNull())
                return picture;
            if (pictures_->cache().hasNone(e.item.fullpath))
                return brokenPicture(thumbnailBox_, thumbnailRatio_);
        }
        return iconFor(e.item.fullpath);
    case Qt::CheckStateRole:
        if (index.column() == ColFile)
            return e.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        // The shade follows the position, so it moves with sorting, moving and removing.
        if (index.row() % 2 == 0)
            return evenRowColor();
        return {};
    default:
        return {};
    }
}

bool ConversionListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != ColFile ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Any state other than unchecked counts as checked.
    setCheckedAt(index.row(), value.toInt() != Qt::Unchecked);
    // setCheckedAt leaves the header box alone, so whoever calls it must update the box
    // afterwards.
    updateHeaderCheck();
    return true;
}

QVariant ConversionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // This test also guards the kHeaders lookup below against a section outside the table.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLatin1(kHeaders[section]);
    case Qt::ToolTipRole:
        if (section == ColFile)
            return QStringLiteral("Check/Uncheck All Files");
        return {};
    case Qt::CheckStateRole:
        if (section == ColFile)
            return headerChecked_ ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool ConversionListModel::setHeaderData(int section, Qt::Orientation orientation,
                                        const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section != ColFile || role != Qt::CheckStateRole)
        return false;
    // The header box was clicked: every entry follows it, without recomputing the box (an
    // empty list thus shows whatever the click made of it).
    headerChecked_ = value.toInt() != Qt::Unchecked;
    // Writes the flags directly, because setCheckedAt would emit one signal per row. The unchecked
    // count therefore has to be set by hand, and a single dataChanged covers the whole column.
    for (Entry& e : entries_)
        e.checked = headerChecked_;
    uncheckedCount_ = headerChecked_ ? 0 : count();
    if (count() > 0)
        emit dataChanged(index(0, ColFile), index(count() - 1, ColFile), {Qt::CheckStateRole});
    emit headerDataChanged(Qt::Horizontal, ColFile, ColFile);
    emit headerCheckChanged(headerChecked_);
    return true;
}

Qt::ItemFlags ConversionListModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the empty area around the rows, where a drop is accepted too.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                      Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
    if (index.column() == ColFile)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QStringList ConversionListModel::mimeTypes() const {
    return {entryMimeType()};
}

QMimeData* ConversionListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    // Names this model, so the list takes drops only from itself.
    auto* mime = new QMimeData;
    mime->setData(entryMimeType(), dragToken());
    return mime;
}

QByteArray ConversionListModel::dragToken() const {
    // An address is unique only within one process, so the process id goes in front: process 1234
    // with the model at address 4096 gives "1234:4096".
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(quintptr(this));
}

NodeId ConversionListModel::nodeAt(int position) const {
    // Ids start at 1, which leaves 0 free to mean "no entry".
    return position >= 0 && position < count() ? entries_[size_t(position)].id : 0;
}

int ConversionListModel::positionOf(NodeId node) const {
    // The map is rebuilt at the first lookup after a removal, sort or move, so a series of such
    // changes costs one pass rather than one each.
    if (!indexValid_) {
        positions_.clear();
        positions_.reserve(count());
        for (int i = 0; i < count(); ++i)
            positions_.insert(entries_[size_t(i)].id, i);
        indexValid_ = true;
    }
    return positions_.value(node, -1);
}

// The pointer leads into the vector, so it holds only until entries are added, removed or
// reordered. Changes made through it emit no signal, and fullpath must stay as it is because
// paths_ counts it.
FileEntry* ConversionListModel::item(NodeId node) {
    const int p = positionOf(node);
    return p >= 0 ? &entries_[size_t(p)].item : nullptr;
}

bool ConversionListModel::isChecked(NodeId node) const {
    const int p = positionOf(node);
    return p >= 0 && entries_[size_t(p)].checked;
}

void ConversionListModel::setChecked(NodeId node, bool checked) {
    const int p = positionOf(node);
    if (p < 0)
        return;
    setCheckedAt(p, checked);
    updateHeaderCheck();
}

void ConversionListModel::setStatus(NodeId node, const FileStatus& status) {
    const int p = positionOf(node);
    if (p < 0)
        return;
    // No roles are named in the signal, which tells views that all may have changed: the status
    // feeds both the text and the tooltip.
    entries_[size_t(p)].item.status = status;
    emit dataChanged(index(p, ColStatus), index(p, ColStatus));
}

void ConversionListModel::setCheckedAt(int position, bool checked) {
    Entry& e = entries_[size_t(position)];
    // An unchanged state must stop here, or the unchecked count would drift.
    if (e.checked == checked)
        return;
    e.checked = checked;
    uncheckedCount_ += checked ? -1 : 1;
    const QModelIndex i = index(position, ColFile);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

NodeId ConversionListModel::append(const FileEntry& entry) {
    return append(QList<FileEntry>{entry});
}

NodeId ConversionListModel::append(const QList<FileEntry>& items) {
    if (items.isEmpty())
        return 0;
    // A batch gets consecutive ids: three items starting at 5 become 5, 6 and 7. The counter is
    // not reset by clear(), so an old id cannot come to name a new entry.
    const NodeId first = nextId_;
    const int at = count();
    // Qt's last row is inclusive: two items added to three entries occupy rows 3 to 4.
    beginInsertRows({}, at, at + int(items.size()) - 1);
    // Reserving exactly what this batch needs would reallocate (and move every entry) on each
    // single add; geometric growth keeps adding one at a time linear.
    if (entries_.capacity() < entries_.size() + size_t(items.size()))
        entries_.reserve(std::max(entries_.size() * 2, entries_.size() + size_t(items.size())));
    for (const FileEntry& it : items) {
        const NodeId id = nextId_++;
        entries_.push_back({id, it, true});
        // A stale map is left alone, since the next lookup rebuilds it whole.
        if (indexValid_)
            positions_.insert(id, int(entries_.size()) - 1);
        pathAdded(it.fullpath);
    }
    endInsertRows();
    // New entries are checked and leave the unchecked count as it is, but the first one added to
    // an empty list can turn the box on.
    updateHeaderCheck();
    return first;
}

bool ConversionListModel::containsPath(const QString& fullpath) const {
    return paths_.contains(fullpath);
}

QModelIndex ConversionListModel::indexOfNode(NodeId node, int column) const {
    const int p = positionOf(node);
    return p >= 0 ? index(p, column) : QModelIndex();
}

void ConversionListModel::pathRemoved(const QString& p) {
    auto it = paths_.find(p);
    // The same path may be listed more than once. With two such entries, removing one leaves a
    // count of 1 and containsPath still finds it.
    if (it != paths_.end() && --it.value() <= 0)
        paths_.erase(it);
}

void ConversionListModel::removePositions(QList<int> positions) {
    // Descending order means a removal never shifts the positions still to be handled. Sorting
    // also brings duplicates together, as std::unique requires.
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // From the end, one contiguous run at a time.
    qsizetype i = 0;
    while (i < positions.size()) {
        const int last = positions[i];
        if (last < 0 || last >= count()) {
            ++i;
            continue;
        }
        int first = last;
        // Joins neighbours so that each run costs one erase and one signal pair: 7, 5, 4, 3 gives
        // the run 7 to 7, then 3 to 5.
        while (i + 1 < positions.size() && positions[i + 1] == first - 1 && first - 1 >= 0) {
            --first;
            ++i;
        }
        ++i;
        beginRemoveRows({}, first, last);
        for (int p = first; p <= last; ++p) {
            // The count and the path have to be taken from the entries before the erase below
            // destroys them.
            if (!entries_[size_t(p)].checked)
                --uncheckedCount_;
            pathRemoved(entries_[size_t(p)].item.fullpath);
        }
        entries_.erase(entries_.begin() + first, entries_.begin() + last + 1);
        // Must come before endRemoveRows, whose listeners may already ask for positions.
        indexDirty();
        endRemoveRows();
    }
    // Done once after all runs: removing the last unchecked entry checks the box if entries
    // remain, and emptying the list unchecks it.
    updateHeaderCheck();
}

void ConversionListModel::clear() {
    if (!entries_.empty()) {
        beginResetModel();
        entries_.clear();
        paths_.clear();
        uncheckedCount_ = 0;
        indexDirty();
        endResetModel();
    }
    // Runs for an empty list too, so a box that was still checked there becomes unchecked.
    updateHeaderCheck();
}

void ConversionListModel::sortBy(int column, bool descending) {
    if (column < 0 || column >= ColumnCount || count() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(entries_.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions rather than entries, so that it stays known where each entry came from:
    // order[n] is the old position of the entry now at n.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compareEntries(entries_[size_t(a)].item, entries_[size_t(b)].item, column);
        // Descending turns the comparison round instead of reversing the result, which would also
        // reverse entries that compare equal.
        return descending ? c > 0 : c < 0;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    std::vector<int> newPos(entries_.size());
    for (size_t n = 0; n < order.size(); ++n) {
        sorted.push_back(std::move(entries_[size_t(order[n])]));
        // The inverse of order, from old position to new: order {2, 0, 1} gives newPos {1, 2, 0}.
        newPos[size_t(order[n])] = int(n);
    }
    entries_ = std::move(sorted);
    indexDirty();
    // Views hold selections as persistent indexes. Each is remapped to its entry's new row before
    // layoutChanged; otherwise the selection would stay on the old row numbers and mark other
    // entries.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.append(index(newPos[size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool ConversionListModel::moveEntry(int from, int target, DropPlace place) {
    if (place == DropPlace::Nowhere || from < 0 || from >= count() || target < 0 ||
        target >= count())
        return false;
    // dest is the row to insert before, counted while the entry is still in its old place, as Qt
    // expects. Moving 1 below 3 gives dest 4, and the entry ends at row 3.
    const int dest = place == DropPlace::Above ? target : target + 1;
    if (dest == from || dest == from + 1)
        return false; // already there
    if (!beginMoveRows({}, from, from, {}, dest))
        return false;
    // Rotating shifts only the rows in between. With A B C D, moving 1 to dest 4 gives A C D B,
    // and moving 3 to dest 1 gives A D B C.
    if (dest > from)
        std::rotate(entries_.begin() + from, entries_.begin() + from + 1, entries_.begin() + dest);
    else
        std::rotate(entries_.begin() + dest, entries_.begin() + from, entries_.begin() + from + 1);
    indexDirty();
    endMoveRows();
    // Shading follows positions: every row between the two places changed colour.
    const int lo = qMin(from, dest), hi = qMin(qMax(from, dest), count() - 1);
    // dest may equal count(), hence the limit on hi: from 1 to dest 4 in a list of four repaints
    // rows 1 to 3.
    emit dataChanged(index(lo, 0), index(hi, ColumnCount - 1), {Qt::BackgroundRole});
    return true;
}

void ConversionListModel::updateHeaderCheck() {
    // Uses the running count instead of scanning the entries, and signals only when the box really
    // changes.
    const bool all = count() > 0 && uncheckedCount_ == 0;
    if (all == headerChecked_)
        return;
    headerChecked_ = all;
    emit headerDataChanged(Qt::Horizontal, ColFile, ColFile);
    emit headerCheckChanged(headerChecked_);
}

QIcon ConversionListModel::iconFor(const QString& fullpath) const {
    // Views ask for icons at every repaint, so the cache spares repeated file system queries. An
    // empty icon is cached as well.
    auto it = icons_.constFind(fullpath);
    if (it != icons_.constEnd())
        return it.value();
    // A path the desktop cannot describe (moved or deleted) shows no icon.
    const QFileInfo info(fullpath);
    const QIcon icon = info.exists() ? iconProvider_.icon(info) : QIcon();
    icons_.insert(fullpath, icon);
    return icon;
}
