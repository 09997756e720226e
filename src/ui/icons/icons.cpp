// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/icons/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Turns the SVG drawings compiled into the program into icons. Both path functions register the
// resources first, so iconByIndex and programIcon, which go through them, need no preparation.
// Icons by index are cached for the life of the process; the logo is rendered anew at each call.
// This function stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace {
void ensureResources() {
    // The initializer of the static runs at the first call only.
    static const bool done = [] {
        initIconResources();
        return true;
    }();
    Q_UNUSED(done);
}

QPixmap render(QSvgRenderer& svg, int size, qreal ratio) {
    // The pixmap is made in device pixels: size 18 at ratio 2.0 gives 36 x 36, which
    // setDevicePixelRatio then makes count as 18 x 18.
    const int px = qRound(size * ratio);
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, px, px));
    p.end();
    pm.setDevicePixelRatio(ratio);
    return pm;
}
} // namespace

QString iconResourcePath(int index) {
    ensureResources();
    // Padded to two digits: index 7 gives ":/icons/07.svg".
    const QString p = QStringLiteral(":/icons/%1.svg").arg(index, 2, 10, QLatin1Char('0'));
    return QFile::exists(p) ? p : QString();
}

QString logoResourcePath() {
    ensureResources();
    return QStringLiteral(":/icons/logo.svg");
}

QIcon iconByIndex(int index, int size) {
    static QHash<quint64, QIcon> cache;
    // The index fills the high 32 bits and the size the low ones, so no two pairs share a key.
    const quint64 key = (quint64(quint32(index)) << 32) | quint32(size);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    QIcon icon;
    const QString path = iconResourcePath(index);
    if (!path.isEmpty()) {
        QSvgRenderer svg(path);
        if (svg.isValid()) {
            icon.addPixmap(render(svg, size, 1.0));
            icon.addPixmap(render(svg, size, 2.0));
            QPixmap disabled = render(svg, size, 1.0);
            {
                // Disabled: the same drawing, faded.
                QPixmap faded(disabled.size());
                faded.fill(Qt::transparent);
                QPainter p(&faded);
                p.setOpacity(0.35);
                p.drawPixmap(0, 0, disabled);
                p.end();
                icon.addPixmap(faded, QIcon::Disabled);
            }
        }
    }
    // A null icon is stored as well, so an index without a drawing is looked up once for each
    // size.
    cache.insert(key, icon);
    return icon;
}

QIcon programIcon() {
    QIcon icon;
    QSvgRenderer svg(logoResourcePath());
    if (!svg.isValid())
        return icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(render(svg, size, 1.0));
    return icon;
}
