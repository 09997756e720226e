// SPDX-License-Identifier: GPL-3.0-or-later
// The program's texts go through its translations: a test translation that changes one window
// text and texts the core makes (a status in the conversion list, a save dialog's file kind)
// changes those and leaves the others in English, and an English desktop loads no translation
// at all.
#include "core/app/app_context.h"
#include "core/writers/jpeg_writer.h"
#include "core/writers/png_writer.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/conversion_list_model.h"
#include "ui/main_window.h"
#include "ui/translations.h"

#include <QAction>
#include <QApplication>
#include <QtTest>

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void testEnglishLoadsNothing() {
        QVERIFY(!installTranslations(*qApp, QLocale(QLocale::English, QLocale::UnitedStates),
                                     QStringLiteral(LUMAPORT_TEST_QM_DIR)));
    }

    void testRoundTrip() {
        QVERIFY(installTranslations(*qApp, QLocale(QLocale::German, QLocale::Germany),
                                    QStringLiteral(LUMAPORT_TEST_QM_DIR)));
        TestStore store;
        ScriptedDialogs dialogs;
        AppContext context;
        context.setDialogs(&dialogs);
        MainWindow w(context);
        const QList<QAction*>& tools = w.toolbarActions();
        QVERIFY(tools.size() >= 2);
        QCOMPARE(tools[0]->text(), QStringLiteral("Foto hinzufügen"));
        QCOMPARE(tools[1]->text(), QStringLiteral("Add folder"));

        ConversionListModel list;
        FileEntry entry{QStringLiteral("IMG_0042"), QStringLiteral("/a/IMG_0042.heic"),
                        QStringLiteral("image/heic"), QStringLiteral("1")};
        list.append(entry);
        entry.status.kind = StatusKind::done;
        list.append(entry);
        const auto status = [&](int row) {
            return list.data(list.index(row, ConversionListModel::ColStatus)).toString();
        };
        QCOMPARE(status(0), QStringLiteral("Bereit"));
        QCOMPARE(status(1), QStringLiteral("Done!"));

        // A save dialog's filter: the description translated, the pattern as the program
        // writes it.
        QCOMPARE(JpegWriter().saveFilter(), QStringLiteral("JPEG-Dateien (*.jpg)|*.jpg"));
        QCOMPARE(PngWriter().saveFilter(), QStringLiteral("PNG files (*.png)|*.png"));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
