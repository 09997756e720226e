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
