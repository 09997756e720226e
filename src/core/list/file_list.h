// SPDX-License-Identifier: GPL-3.0-or-later
// The operations that the conversion run and the properties window need of the conversion list,
// as an interface that the list model in src/ui implements, so that the core does not depend
// on the window.
//
// Threads: UI thread only. Workers reach the list through blocking calls to the UI thread.
#pragma once

#include "core/list/file_entry.h"

class FileList {
public:
    virtual ~FileList() = default;
    virtual int count() const = 0;
    virtual NodeId nodeAt(int position) const = 0; // 0 when out of range
    virtual int positionOf(NodeId node) const = 0; // -1 when removed
    virtual FileEntry* item(NodeId node) = 0;      // nullptr when removed
    virtual bool isChecked(NodeId node) const = 0;
    virtual void setChecked(NodeId node, bool checked) = 0; // also updates the header check
    virtual void setStatus(NodeId node, const FileStatus& status) = 0; // repaints the row
    NodeId previousNode(NodeId node) const {
        const int p = positionOf(node);
        return p > 0 ? nodeAt(p - 1) : 0;
    }
    NodeId nextNode(NodeId node) const {
        const int p = positionOf(node);
        return p >= 0 ? nodeAt(p + 1) : 0;
    }
};
