// SPDX-License-Identifier: GPL-3.0-or-later
// Colours of our own drawing under a light and a dark palette: the classic colours on a light
// one, and never light text on a light row on a dark one.
#include "ui/palette_colours.h"

#include <QtTest>

namespace {
QPalette lightPalette() {
    QPalette p;
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
    p.setColor(QPalette::Text, Qt::black);
    return p;
}
QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    return p;
}
} // namespace

class TestPaletteColours : public QObject {
    Q_OBJECT
private slots:
    void testContrast() {
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white)), 21);
        QCOMPARE(contrastRatio(Qt::red, Qt::red), 1.0);
    }

    void testClassicColoursOnLight() {
        const QPalette p = lightPalette();
        QCOMPARE(listShadeColour(p), QColor(245, 245, 245));
        QCOMPARE(listGridColour(p), QColor(224, 224, 224));
        QCOMPARE(propertyRowColour(p, true, 0), QColor(65, 108, 153));
        QCOMPARE(propertyRowColour(p, false, 0), QColor(Qt::white));
        QCOMPARE(propertyRowColour(p, false, 1), QColor(250, 250, 225));
        QCOMPARE(propertyTextColour(p, false), QColor(Qt::black));
        QCOMPARE(propertyTextColour(p, true), QColor(Qt::white));
    }

    // Every row colour reads with the text drawn on it, on either palette.
    void testReadable_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << lightPalette();
        QTest::newRow("dark") << darkPalette();
    }
    void testReadable() {
        QFETCH(QPalette, palette);
        const QColor text = palette.color(QPalette::Text);
        QVERIFY(contrastRatio(listShadeColour(palette), text) >= 4.5);
        for (int i = 0; i < 4; ++i)
            QVERIFY(contrastRatio(propertyRowColour(palette, false, i),
                                  propertyTextColour(palette, false)) >= 4.5);
        QVERIFY(contrastRatio(propertyRowColour(palette, true, 0),
                              propertyTextColour(palette, true)) >= 4.5);
        // The two shades of property rows stay apart, and the grid shows on the base.
        QVERIFY(propertyRowColour(palette, false, 0) != propertyRowColour(palette, false, 1));
        QVERIFY(contrastRatio(listGridColour(palette), palette.color(QPalette::Base)) > 1.1);
    }

    void testTextColourOn() {
        const QColor link(110, 170, 255);
        QCOMPARE(textColourOn(QColor(0, 0, 128), Qt::white, link), QColor(0, 0, 128));
        QCOMPARE(textColourOn(QColor(0, 0, 128), QColor(45, 45, 48), link), link);
    }

    void testDarkUsesTheRoles() {
        const QPalette p = darkPalette();
        QCOMPARE(listShadeColour(p), QColor(45, 45, 45));
        QCOMPARE(propertyRowColour(p, false, 0), QColor(30, 30, 30));
        QCOMPARE(propertyTextColour(p, false), QColor(230, 230, 230));
    }
};

QTEST_MAIN(TestPaletteColours)
#include "tst_palette_colours.moc"
