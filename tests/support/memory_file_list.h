// SPDX-License-Identifier: GPL-3.0-or-later
// A FileList held in memory, for tests of the conversion engine without the main window.
#pragma once

#include "core/list/file_list.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

// Keeps rows in a plain list whose order gives the positions, and gives each row an id that stays
// with it when rows before it go. Calls that take an id look up its position first, so an unknown
// id changes nothing. Ids start at 1, which leaves 0 free to mean "no row".
class MemoryFileList : public FileList {
public:
    struct Entry {
        NodeId id;
        FileEntry item;
        bool checked;
    };

    // The same path added twice makes two rows with different ids. Only the last suffix is dropped
    // for the name: "d/a.b.heic" is listed as "a.b".
    NodeId add(const QString& fullpath, bool checked = true) {
        Entry e{nextId_++, {}, checked};
        e.item.fullpath = fullpath;
        e.item.name = QFileInfo(fullpath).completeBaseName();
        entries.append(e);
        return e.id;
    }
    void addAll(const QStringList& paths) {
        for (const auto& p : paths)
            add(p);
    }
    void remove(NodeId node) {
        const int p = positionOf(node);
        if (p >= 0)
            entries.removeAt(p);
    }

    int count() const override { return int(entries.size()); }
    NodeId nodeAt(int position) const override {
        return position >= 0 && position < entries.size() ? entries.at(position).id : 0;
    }
    int positionOf(NodeId node) const override {
        for (int i = 0; i < entries.size(); ++i)
            if (entries.at(i).id == node)
                return i;
        return -1;
    }
    // The pointer leads into `entries`, so adding or removing rows can leave it dangling; ask
    // again by id after such a change.
    FileEntry* item(NodeId node) override {
        const int p = positionOf(node);
        return p < 0 ? nullptr : &entries[p].item;
    }
    bool isChecked(NodeId node) const override {
        const int p = positionOf(node);
        return p >= 0 && entries.at(p).checked;
    }
    void setChecked(NodeId node, bool checked) override {
        const int p = positionOf(node);
        if (p >= 0)
            entries[p].checked = checked;
    }
    void setStatus(NodeId node, const FileStatus& status) override {
        const int p = positionOf(node);
        if (p >= 0)
            entries[p].item.status = status;
    }

    QList<Entry> entries;

private:
    NodeId nextId_ = 1;
};
