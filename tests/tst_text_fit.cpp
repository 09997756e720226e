// SPDX-License-Identifier: GPL-3.0-or-later
// No caption of the program's windows is cut, at the desktop's usual font and at a large one:
// every label, button and check box is at least as wide and as high as its text needs, the
// rows of the properties tree show their names whole and their values whole or in a tool tip,
// and the windows take the desktop's font.
#include "core/app/app_context.h"
#include "core/readers/heif_library.h"
#include "core/readers/in_process_heif_service.h"
#include "core/readers/reader_registry.h"
#include "support/memory_file_list.h"
#include "support/named_child.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/anchor_panel.h"
#include "ui/main_window.h"
#include "ui/properties_window.h"
#include "ui/text_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

namespace {

// The application's font at `points` (0: as it is) for the scope's lifetime.
class FontScope {
public:
    explicit FontScope(int points) : before_(QApplication::font()) {
        if (points > 0) {
            QFont f = before_;
            f.setPointSize(points);
            QApplication::setFont(f);
        }
    }
    ~FontScope() { QApplication::setFont(before_); }

private:
    const QFont before_;
};

} // namespace

class TestTextFit : public QObject {
    Q_OBJECT
private slots:
    void testNoCaptionCut_data() {
        QTest::addColumn<int>("points");
        // Larger still, the main window would be wider than the test platform's 800-pixel
        // screen, which cuts it whatever its layout.
        QTest::newRow("usual font") << 0;
        QTest::newRow("small font") << 9;
        QTest::newRow("11 pt, a common desktop font") << 11;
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

    void testPropertyRowsFit_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("path");
        const QString phone = corpusPath(QStringLiteral("apple_iphone8plus_irot270_p3_grid.heic"));
        for (int points : {0, 9, 11, 13}) {
            const QByteArray font = points ? QByteArray::number(points) + " pt" : "usual font";
            QTest::newRow(font + ", one image")
                << points << fixturePath(QStringLiteral("one.heic"));
            QTest::newRow(font + ", three images")
                << points << fixturePath(QStringLiteral("three.heic"));
            // Camera, lens and exposure rows: the long values.
            if (!phone.isEmpty())
                QTest::newRow(font + ", phone photo") << points << phone;
        }
    }
    void testPropertyRowsFit() {
        QFETCH(int, points);
        QFETCH(QString, path);
        const FontScope font(points);
        HeifLibrary heifLibrary;
        InProcessHeifService heif;
        ReaderRegistry readers(heif);
        readers.registerReaders();
        MemoryFileList list;
        const NodeId node = list.add(path);
        PropertiesWindow window(list, readers);
        window.showNode(node);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto* tree = child<QTreeView>(&window, "propertiesTree");
        QVERIFY(tree->model()->rowCount() >= 2);
        QStringList cut = cutTreeCells(tree);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QVERIFY2(cutTexts(&window).isEmpty(), qPrintable(cutTexts(&window).join(u';')));
        // Made as small as it goes, the names still show whole.
        window.resize(window.minimumSize());
        QCoreApplication::processEvents();
        cut = cutTreeCells(tree);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        // The window can be made larger than its design.
        QVERIFY(window.maximumWidth() > window.minimumWidth());
        QVERIFY(window.maximumHeight() > window.minimumHeight());
    }

    void testCellWithoutRoomOrTipIsCut() {
        // The check itself: a value column too narrow for its text and without a tool tip is
        // reported; with the tool tip it is not.
        QStandardItemModel model(1, 2);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("Lens")));
        auto* value =
            new QStandardItem(QStringLiteral("iPhone 8 Plus back dual camera 3.99mm f/1.8"));
        model.setItem(0, 1, value);
        QTreeView tree;
        tree.setModel(&model);
        tree.header()->setStretchLastSection(false);
        tree.header()->resizeSection(0, 120);
        tree.header()->resizeSection(1, 40);
        tree.resize(300, 200);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QCOMPARE(cutTreeCells(&tree).size(), 1);
        QVERIFY(cutTreeCells(&tree).first().startsWith(QStringLiteral("0/1: ")));
        value->setToolTip(value->text());
        QVERIFY(cutTreeCells(&tree).isEmpty());
    }

    void testWindowsTakeTheDesktopFont() {
        // The settings window had a small pixel font of its own, and stayed small while the
        // rest of the program grew with the desktop's font.
        const FontScope font(13);
        TestStore store;
        ScriptedDialogs dialogs;
        AppContext context;
        context.setDialogs(&dialogs);
        auto main = std::make_unique<MainWindow>(context);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        const int desktop = QFontInfo(QApplication::font()).pixelSize();
        int checked = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QStringLiteral("settingsWindow"))
                continue;
            for (const QWidget* part : w->findChildren<QWidget*>()) {
                if (!qobject_cast<const QLabel*>(part) &&
                    !qobject_cast<const QAbstractButton*>(part))
                    continue;
                ++checked;
                QVERIFY2(QFontInfo(part->font()).pixelSize() >= desktop,
                         qPrintable(part->objectName() + QStringLiteral(": ") +
                                    QString::number(QFontInfo(part->font()).pixelSize())));
            }
        }
        QVERIFY(checked > 10);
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
