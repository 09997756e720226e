// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails as the windows paint them: the cache's pictures (thumbnail_cache.h) turned into
// pixmaps of a given size, kept so that scrolling does not convert them again.
//
// Threads: UI thread only.
#pragma once

#include "core/list/thumbnail_cache.h"

#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QSize>

// The picture of a thumbnail, as an image of its own pixels.
QImage thumbnailImage(const Thumbnail& thumbnail);

// What stands in a cell of `box` for a file whose picture cannot be read (a damaged file).
QPixmap brokenPicture(const QSize& box, qreal ratio = 1.0);

class ThumbnailPictures : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailPictures(ThumbnailCache& cache, QObject* parent = nullptr);

    // The file's picture fitted into `box` (device pixels: `ratio` times the logical size),
    // or null while it is being made or when the file has none.
    QPixmap picture(const QString& path, const QSize& box, qreal ratio = 1.0);
    // The same centred in a picture of the whole box, so that pictures of any shape take
    // one cell and the names beside them line up.
    QPixmap cellPicture(const QString& path, const QSize& box, qreal ratio = 1.0);
    ThumbnailCache& cache() { return cache_; }

signals:
    // A file's picture is ready to be asked for again.
    void ready(const QString& path);

private:
    ThumbnailCache& cache_;
    QCache<QString, QPixmap> pixmaps_; // by path and size
};
