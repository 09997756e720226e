// SPDX-License-Identifier: GPL-3.0-or-later
// The open dialog for several files takes the names selected in its list as they are, also
// names with a quote or a line break (Qt's own name field could not read those back, and Open
// did nothing), and file dialogs open in the last folder used or the Pictures folder.
#include "core/settings/machine.h"
#include "ui/qt_dialogs.h"

#include <QAbstractItemView>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestFileDialog : public QObject {
    Q_OBJECT
private slots:
    void testSelectionWithAwkwardNames_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("plain") << QStringList{"a.heic", "b.heic"};
        QTest::newRow("quote") << QStringList{"say \"cheese\".heic", "b.heic", "c.heic"};
        QTest::newRow("line break") << QStringList{"two\nlines.heic", "b.heic"};
    }
    void testSelectionWithAwkwardNames() {
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        QStringList expected;
        for (const QString& n : names) {
            QFile f(dir.filePath(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
            expected << dir.filePath(n);
        }
        MultiFileDialog dialog(nullptr, QStringLiteral("Add Files"), dir.path(),
                               QStringLiteral("All Files (*)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(view);
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), names.size());
        view->selectAll();
        QCOMPARE(dialog.selectedInView().size(), names.size());
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QStringList got = dialog.chosen();
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    // The program's "Description|*.a;*.b" filters as Qt reads them: each pattern once, in the
    // brackets Qt takes them from, never written out a second time.
    void testQtFilter_data() {
        QTest::addColumn<QString>("pipe");
        QTest::addColumn<QString>("qt");
        QTest::newRow("save filter") << "JPEG files (*.jpg)|*.jpg"
                                     << "JPEG files (*.jpg)";
        QTest::newRow("plain description") << "JPEG Image|*.jpg"
                                           << "JPEG Image (*.jpg)";
        QTest::newRow("several patterns") << "HEIF Files (*.heif;*.heic;*.hif)|*.heif;*.heic;*.hif"
                                          << "HEIF Files (*.heif *.heic *.hif)";
        QTest::newRow("add files")
            << "All Supported Formats|*.heif;*.heic;*.hif;*.avif;|HEIF Files "
               "(*.heif;*.heic;*.hif)|*.heif;*.heic;*.hif|AVIF Files (*.avif)|*.avif|"
            << "All Supported Formats (*.heif *.heic *.hif *.avif);;HEIF Files (*.heif *.heic "
               "*.hif);;AVIF Files (*.avif)";
        QTest::newRow("a pattern twice") << "All|*.avif;*.heic;*.AVIF;*.avif"
                                         << "All (*.avif *.heic)";
        QTest::newRow("brackets that are words") << "Photos (camera)|*.heic"
                                                 << "Photos (camera) (*.heic)";
        QTest::newRow("translated description") << "JPEG-Dateien (*.jpg)|*.jpg"
                                                << "JPEG-Dateien (*.jpg)";
        QTest::newRow("entry without patterns") << "Nothing||JPEG files|*.jpg"
                                                << "JPEG files (*.jpg)";
    }
    void testQtFilter() {
        QFETCH(QString, pipe);
        QFETCH(QString, qt);
        QCOMPARE(qtFilterFromPipeFilter(pipe), qt);
    }

    void testStartFolder() {
        QTemporaryDir dir;
        QCOMPARE(dialogStartFolder(dir.path()), dir.path());
        // A folder that is gone, none yet, or the program's own (the stored default): Pictures
        // when there is one, else home.
        for (const QString& recent :
             {QString(), dir.filePath(QStringLiteral("gone")), executableFolder()}) {
            const QString start = dialogStartFolder(recent);
            QVERIFY(start == picturesFolder() || start == QDir::homePath());
            QVERIFY(QFileInfo(start).isDir());
            QVERIFY(QDir(start) != QDir(executableFolder()));
        }
    }
};

QTEST_MAIN(TestFileDialog)
#include "tst_file_dialog.moc"
