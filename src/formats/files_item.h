// The record of one conversion-list entry, its status texts, and the operations that the
// conversion engine and the properties window need of the list, as an interface that the
// list in src/app implements (so that the lower layers do not depend on the window).
//
// Threads: UI thread only. Workers reach the list through blocking calls to the UI thread.
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

struct TFilesItem {
    QString name;     // file name without folder and extension
    QString fullpath; // the path as added; the entry's identity
    QString format;   // the reader's FormatName
    QString images;   // number of top-level images as decimal text
    qint32 status = 5;
};

enum TFileStatus : qint32 {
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
using TNodeId = quint64;

class TFileList {
public:
    virtual ~TFileList() = default;
    virtual int count() const = 0;
    virtual TNodeId nodeAt(int position) const = 0; // 0 when out of range
    virtual int positionOf(TNodeId node) const = 0; // -1 when removed
    virtual TFilesItem* item(TNodeId node) = 0;     // nullptr when removed
    virtual bool isChecked(TNodeId node) const = 0;
    virtual void setChecked(TNodeId node, bool checked) = 0; // runs validatecheckbox
    virtual void setStatus(TNodeId node, qint32 status) = 0; // repaints the row
    TNodeId previousNode(TNodeId node) const {
        const int p = positionOf(node);
        return p > 0 ? nodeAt(p - 1) : 0;
    }
    TNodeId nextNode(TNodeId node) const {
        const int p = positionOf(node);
        return p >= 0 ? nodeAt(p + 1) : 0;
    }
};
