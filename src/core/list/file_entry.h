// The record of one conversion-list entry, its status texts, and the operations that the
// conversion engine and the properties window need of the list, as an interface that the
// list in src/app implements (so that the lower layers do not depend on the window).
//
// Threads: UI thread only. Workers reach the list through blocking calls to the UI thread.
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

struct FileEntry {
    QString name;     // file name without folder and extension
    QString fullpath; // the path as added; the entry's identity
    QString format;   // the reader's FormatName
    QString images;   // number of top-level images as decimal text
    qint32 status = 5;
};

enum FileStatus : qint32 {
    StatusProcessing = 0,
    StatusFailed = 1,
    StatusSkipped = 2,
    StatusCanceled = 3,
    StatusDone = 4,
    StatusReady = 5
};

inline const std::array<QString, 6>& statusTexts() {
    static const std::array<QString, 6> texts = {
        QStringLiteral("Processing..."), QStringLiteral("Failed!"), QStringLiteral("Skipped"),
        QStringLiteral("Canceled"),      QStringLiteral("Done!"),   QStringLiteral("Ready")};
    return texts;
}

inline QString statusText(qint32 status) {
    return status >= 0 && status < 6 ? statusTexts()[size_t(status)] : QString();
}

// A list entry as other parts hold it: stays valid as an identity after the entry is removed
// (the list then answers "not found"). 0 is no entry.
using NodeId = quint64;

class FileList {
public:
    virtual ~FileList() = default;
    virtual int count() const = 0;
    virtual NodeId nodeAt(int position) const = 0; // 0 when out of range
    virtual int positionOf(NodeId node) const = 0; // -1 when removed
    virtual FileEntry* item(NodeId node) = 0;      // nullptr when removed
    virtual bool isChecked(NodeId node) const = 0;
    virtual void setChecked(NodeId node, bool checked) = 0; // runs validatecheckbox
    virtual void setStatus(NodeId node, qint32 status) = 0; // repaints the row
    NodeId previousNode(NodeId node) const {
        const int p = positionOf(node);
        return p > 0 ? nodeAt(p - 1) : 0;
    }
    NodeId nextNode(NodeId node) const {
        const int p = positionOf(node);
        return p >= 0 ? nodeAt(p + 1) : 0;
    }
};
