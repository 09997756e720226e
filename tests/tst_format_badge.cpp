// SPDX-License-Identifier: GPL-3.0-or-later
// The format badge keeps its text inside its pill at every device pixel ratio (scale 2 once drew
// the text twice too large, over the rounded ends) and for names longer than three letters.
#include "ui/format_badge.h"

#include <QtTest>

namespace {
// The bounding box, in logical pixels, of the badge's white text on its dark fill.
QRectF textBox(const QImage& image) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 180 && c.green() > 180) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    if (right < 0)
        return {};
    const qreal r = image.devicePixelRatio();
    return QRectF(left / r, top / r, (right - left + 1) / r, (bottom - top + 1) / r);
}
} // namespace

class TestFormatBadge : public QObject {
    Q_OBJECT
private slots:
    void testTextFitsAtAnyRatio_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("ratio");
        for (const char* text : {"JPG", "PNG", "JPEG2000"})
            for (qreal ratio : {1.0, 1.5, 2.0, 3.0})
                QTest::addRow("%s at %g", text, ratio) << QString::fromLatin1(text) << ratio;
    }
    void testTextFitsAtAnyRatio() {
        QFETCH(QString, text);
        QFETCH(qreal, ratio);
        const QSize size(44, 20);
        const QImage one = renderBadge(size, text, QColor(0, 0, 140), 100, 45, Qt::white,
                                       QStringLiteral("Tahoma"), 96, 1.0);
        const QImage scaled = renderBadge(size, text, QColor(0, 0, 140), 100, 45, Qt::white,
                                          QStringLiteral("Tahoma"), 96, ratio);
        QCOMPARE(scaled.size(), (size * ratio));
        const QRectF at1 = textBox(one), atRatio = textBox(scaled);
        QVERIFY(!at1.isEmpty() && !atRatio.isEmpty());
        // Inside the pill, clear of its rounded ends (half the height at each side, less the
        // curve's own slack).
        const qreal end = size.height() / 4.0;
        QVERIFY2(atRatio.left() >= end && atRatio.right() <= size.width() - end,
                 qPrintable(QStringLiteral("text from %1 to %2 in a pill of %3")
                                .arg(atRatio.left())
                                .arg(atRatio.right())
                                .arg(size.width())));
        // The same size on the screen whatever the ratio, to a pixel or two of hinting.
        QVERIFY2(qAbs(atRatio.width() - at1.width()) <= 2.5 &&
                     qAbs(atRatio.height() - at1.height()) <= 2.5,
                 qPrintable(QStringLiteral("%1x%2 at ratio 1, %3x%4 at %5")
                                .arg(at1.width())
                                .arg(at1.height())
                                .arg(atRatio.width())
                                .arg(atRatio.height())
                                .arg(ratio)));
    }
};

QTEST_MAIN(TestFormatBadge)
#include "tst_format_badge.moc"
