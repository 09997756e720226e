// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/thumbnail_pictures.h"

#include <QPainter>
#include <QPen>

// Turns cached RGBA thumbnails into pixmaps for the size and device pixel ratio a view asks for.
// picture() looks among its own pixmaps first and then in the thumbnail cache, and gives a null
// pixmap when neither has the file; the cache's ready signal is passed on so that a view can ask
// again. cellPicture() builds on picture(), while brokenPicture() draws its image without using
// either cache.
QImage thumbnailImage(const Thumbnail& t) {
    // A copy: the image must not point into the cache's bytes, which may go.
    return QImage(reinterpret_cast<const uchar*>(t.rgba.constData()), t.width, t.height,
                  t.width * 4, QImage::Format_RGBA8888)
        .copy();
}

// The entries go in at QCache's default cost of 1, so 600 is a number of pixmaps, whatever their
// size; beyond it the least recently used ones are dropped.
ThumbnailPictures::ThumbnailPictures(ThumbnailCache& cache, QObject* parent)
    : QObject(parent), cache_(cache), pixmaps_(600) {
    connect(&cache_, &ThumbnailCache::ready, this, &ThumbnailPictures::ready);
}

QPixmap ThumbnailPictures::picture(const QString& path, const QSize& box, qreal ratio) {
    // Size and ratio are part of the key, so one file can have several entries: a 96x96 box at
    // ratio 2 ends in "96x96@2". The path is joined on after arg() has run, so a "%1" in a file
    // name stays untouched.
    const QString key =
        path + QStringLiteral("\n%1x%2@%3").arg(box.width()).arg(box.height()).arg(ratio);
    if (const QPixmap* p = pixmaps_.object(key))
        return *p;
    const Thumbnail* t = cache_.find(path);
    if (!t)
        return {};
    // Scaled to device pixels: a 400x200 thumbnail for a 100x100 box at ratio 2 becomes 200x100.
    QImage image =
        thumbnailImage(*t).scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    auto* pixmap = new QPixmap(QPixmap::fromImage(image));
    // Copied before the insert, because the cache then owns the pixmap and may delete it.
    const QPixmap copy = *pixmap;
    pixmaps_.insert(key, pixmap);
    return copy;
}

QPixmap ThumbnailPictures::cellPicture(const QString& path, const QSize& box, qreal ratio) {
    const QPixmap fitted = picture(path, box, ratio);
    if (fitted.isNull() || fitted.size() == box * ratio)
        return fitted;
    // A view places the text after the picture: a portrait picture's narrower width would
    // start its name further left than the others'.
    QPixmap cell(box * ratio);
    cell.fill(Qt::transparent);
    {
        QPainter painter(&cell);
        painter.drawPixmap((cell.width() - fitted.width()) / 2,
                           (cell.height() - fitted.height()) / 2, fitted);
    }
    cell.setDevicePixelRatio(ratio);
    return cell;
}

QPixmap brokenPicture(const QSize& box, qreal ratio) {
    // A picture frame torn by a red cross, in the cell of the other pictures.
    QImage image(box * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter starts, so that the drawing below is in logical units at any ratio.
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(QPointF(0, 0), QSizeF(box))
                             .adjusted(box.width() * 0.15, box.height() * 0.2, -box.width() * 0.15,
                                       -box.height() * 0.2);
    painter.setPen(QPen(QColor(128, 128, 128), qMax(1.0, box.width() / 24.0)));
    painter.setBrush(QColor(224, 224, 224));
    painter.drawRect(frame);
    // For a 100x100 box the frame is 70x60, the inset 15 and the cross 40x30.
    const qreal inset = qMin(frame.width(), frame.height()) * 0.25;
    const QRectF cross = frame.adjusted(inset, inset, -inset, -inset);
    painter.setPen(
        QPen(QColor(200, 30, 30), qMax(1.5, box.width() / 12.0), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    painter.end();
    return QPixmap::fromImage(image);
}
