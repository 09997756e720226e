// No caption of the program's windows is cut, at the desktop's usual font and at a large one:
// every label, button and check box is at least as wide and as high as its text needs.
#include "core/app/app_context.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/anchor_panel.h"
#include "ui/main_window.h"
#include "ui/text_fit.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

class TestTextFit : public QObject {
    Q_OBJECT
private slots:
    void testNoCaptionCut_data() {
        QTest::addColumn<int>("points");
        // Larger still, the main window would be wider than the test platform's 800-pixel
        // screen, which cuts it whatever its layout.
        QTest::newRow("usual font") << 0;
        QTest::newRow("larger font") << 12;
        QTest::newRow("large font") << 13;
    }
    void testNoCaptionCut() {
        QFETCH(int, points);
        const QFont before = QApplication::font();
        if (points > 0) {
            QFont large = before;
            large.setPointSize(points);
            QApplication::setFont(large);
        }
        TestStore store;
        ScriptedDialogs dialogs;
        AppContext context;
        context.setDialogs(&dialogs);
        auto main = std::make_unique<MainWindow>(context);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        // Every window of the program: main, settings, options, progress, wait, properties.
        int windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("QMenu") || w->inherits("QComboBoxPrivateContainer") ||
                w->windowType() == Qt::ToolTip)
                continue;
            if (w != main.get())
                w->show();
            QCoreApplication::processEvents();
            ++windows;
            const QStringList cut = cutTexts(w);
            QVERIFY2(cut.isEmpty(), qPrintable(w->objectName() + QStringLiteral(": ") +
                                               cut.join(QStringLiteral("; "))));
            if (w != main.get())
                w->hide();
        }
        QVERIFY(windows >= 5);
        main.reset();
        QApplication::setFont(before);
    }

    void testKeptSizeDoesNotGrowAtEveryStart() {
        // At a font that makes the design grow, the size the window closed with is the size it
        // opens with next time; grown again by the fit, it grew by a tenth at every start.
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(12);
        QApplication::setFont(large);
        TestStore store;
        ScriptedDialogs dialogs;
        QSize sizes[3];
        for (QSize& size : sizes) {
            AppContext context;
            context.setDialogs(&dialogs);
            auto main = std::make_unique<MainWindow>(context);
            main->show();
            QVERIFY(QTest::qWaitForWindowExposed(main.get()));
            QVERIFY(cutTexts(main.get()).isEmpty());
            size = main->size();
            QVERIFY(main->close()); // saves the size
        }
        QApplication::setFont(before);
        QCOMPARE(sizes[1], sizes[0]);
        QCOMPARE(sizes[2], sizes[0]);
    }

    void testFitGrowsTheDesign() {
        // A panel of one label made for a small font, shown with a large one: the design grows
        // by one factor, so its neighbour moves with it and keeps its proportions.
        QWidget window;
        auto* panel = new AnchorPanel(QSize(200, 40), &window);
        auto* label = new QLabel(QStringLiteral("Output Format:"));
        auto* right = new QLabel(QStringLiteral("x"));
        panel->place(label, QRect(4, 10, 40, 17), AnchorLeft | AnchorTop);
        panel->place(right, QRect(50, 10, 20, 17), AnchorLeft | AnchorTop);
        window.setFixedSize(200, 40);
        QVERIFY(!cutTexts(&window).isEmpty());
        const qreal s = fitWindowToTexts(&window);
        QVERIFY(s > 1.0);
        QVERIFY2(cutTexts(&window).isEmpty(), qPrintable(cutTexts(&window).join(u';')));
        QCOMPARE(window.width(), qRound(200 * s));
        QVERIFY(right->x() >= label->x() + label->width());
        QCOMPARE(panel->scale(), s);
    }
};

QTEST_MAIN(TestTextFit)
#include "tst_text_fit.moc"
