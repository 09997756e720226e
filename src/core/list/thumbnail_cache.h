// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails of the conversion list's files, made one at a time on a thread of their own (which
// hands each file to the program's HeifService, so to a helper process) and kept in memory, so that
// neither adding files nor scrolling waits for a picture: a view asks, paints without it, and
// paints again on ready().
//
// Threads: find(), clear() and ready() belong to the thread that made the cache (the UI
// thread). The maker runs on the cache's own thread; the queue between them is under a lock.
#pragma once

#include "core/readers/thumbnail.h"

#include <QCache>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QWaitCondition>
#include <functional>
#include <optional>
#include <thread>

class HeifService;

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    using Maker = std::function<std::optional<Thumbnail>(const QString& path, int maxEdge)>;

    // maxEdge: the longer side of every thumbnail, in pixels. The thumbnails are made by `heif`,
    // which must outlive the cache.
    explicit ThumbnailCache(const HeifService& heif, int maxEdge = 256, QObject* parent = nullptr);
    // The same with a maker of the tests' own.
    ThumbnailCache(int maxEdge, Maker maker, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    int maxEdge() const { return maxEdge_; }

    // The thumbnail when it is made; otherwise null, and the file is queued (the latest asked
    // first: what the user looks at now) unless it is known to have none.
    const Thumbnail* find(const QString& path);
    // Whether the file was tried and has no thumbnail.
    bool hasNone(const QString& path) const { return none_.contains(path); }
    // Forgets every thumbnail and every queued file (the list was cleared).
    void clear();

signals:
    void ready(const QString& path);

private:
    void work();
    void deliver(const QString& path, std::optional<Thumbnail> made);

    const int maxEdge_;
    Maker maker_;
    QCache<QString, Thumbnail> cache_; // cost: kilobytes
    QSet<QString> none_;
    QSet<QString> asked_; // queued or being made

    QMutex lock_;
    QWaitCondition wake_;
    QStringList queue_; // newest last
    bool stopping_ = false;
    std::thread thread_;
};
