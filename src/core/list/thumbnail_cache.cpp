// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/list/thumbnail_cache.h"

#include "core/readers/heif_service.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>

namespace {
// About 400 thumbnails of 256 pixels: several screens of a list.
constexpr int kCacheKiB = 100 * 1024;
// Files asked for and not yet made: a long scroll past thousands of rows leaves only the last
// ones waiting.
constexpr qsizetype kQueueLimit = 256;
} // namespace

ThumbnailCache::ThumbnailCache(const HeifService& heif, int maxEdge, QObject* parent)
    : ThumbnailCache(
          maxEdge, [&heif](const QString& path, int edge) { return heif.thumbnail(path, edge); },
          parent) {}

ThumbnailCache::ThumbnailCache(int maxEdge, Maker maker, QObject* parent)
    : QObject(parent), maxEdge_(maxEdge), maker_(std::move(maker)), cache_(kCacheKiB) {
    thread_ = std::thread([this] { work(); });
}

ThumbnailCache::~ThumbnailCache() {
    {
        QMutexLocker locker(&lock_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.wakeAll();
    thread_.join();
}

const Thumbnail* ThumbnailCache::find(const QString& path) {
    if (const Thumbnail* t = cache_.object(path))
        return t;
    if (none_.contains(path))
        return nullptr;
    QMutexLocker locker(&lock_);
    if (asked_.contains(path)) {
        // Asked again: the user looks at it now, so it moves to the front.
        if (queue_.removeOne(path))
            queue_.append(path);
        return nullptr;
    }
    asked_.insert(path);
    queue_.append(path);
    while (queue_.size() > kQueueLimit)
        asked_.remove(queue_.takeFirst());
    wake_.wakeOne();
    return nullptr;
}

void ThumbnailCache::clear() {
    QMutexLocker locker(&lock_);
    for (const QString& p : std::as_const(queue_))
        asked_.remove(p);
    queue_.clear();
    cache_.clear();
    none_.clear();
}

void ThumbnailCache::work() {
    for (;;) {
        QString path;
        {
            QMutexLocker locker(&lock_);
            while (queue_.isEmpty() && !stopping_)
                wake_.wait(&lock_);
            if (stopping_)
                return;
            path = queue_.takeLast();
        }
        std::optional<Thumbnail> made;
        try {
            made = maker_(path, maxEdge_);
        } catch (...) {
            // a file that cannot be read has no thumbnail
        }
        QMetaObject::invokeMethod(
            this,
            [this, path, made = std::move(made)]() mutable { deliver(path, std::move(made)); },
            Qt::QueuedConnection);
    }
}

void ThumbnailCache::deliver(const QString& path, std::optional<Thumbnail> made) {
    {
        QMutexLocker locker(&lock_);
        if (!asked_.remove(path))
            return; // cleared meanwhile
    }
    if (made) {
        const int kib = int(made->rgba.size() / 1024) + 1;
        cache_.insert(path, new Thumbnail(std::move(*made)), kib);
    } else {
        none_.insert(path);
    }
    emit ready(path);
}
