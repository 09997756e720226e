#include "ui/thumbnail_pictures.h"

QImage thumbnailImage(const Thumbnail& t) {
    // A copy: the image must not point into the cache's bytes, which may go.
    return QImage(reinterpret_cast<const uchar*>(t.rgba.constData()), t.width, t.height,
                  t.width * 4, QImage::Format_RGBA8888)
        .copy();
}

ThumbnailPictures::ThumbnailPictures(ThumbnailCache& cache, QObject* parent)
    : QObject(parent), cache_(cache), pixmaps_(600) {
    connect(&cache_, &ThumbnailCache::ready, this, &ThumbnailPictures::ready);
}

QPixmap ThumbnailPictures::picture(const QString& path, const QSize& box, qreal ratio) {
    const QString key =
        path + QStringLiteral("\n%1x%2@%3").arg(box.width()).arg(box.height()).arg(ratio);
    if (const QPixmap* p = pixmaps_.object(key))
        return *p;
    const Thumbnail* t = cache_.find(path);
    if (!t)
        return {};
    QImage image =
        thumbnailImage(*t).scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    auto* pixmap = new QPixmap(QPixmap::fromImage(image));
    const QPixmap copy = *pixmap;
    pixmaps_.insert(key, pixmap);
    return copy;
}
