// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails in the conversion list and the properties window: every file of the corpus that
// the list takes shows its picture (made by the helper processes, off the UI thread), and the
// properties window shows the selected file's picture.
#include "core/app/app_context.h"
#include "core/readers/helper_heif_service.h"
#include "core/readers/thumbnail.h"
#include "support/named_child.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/conversion_list_model.h"
#include "ui/file_adder.h"
#include "ui/main_window.h"
#include "ui/properties_window.h"
#include "ui/thumbnail_pictures.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QtTest>

namespace {

// A picture of `size` for every file, or none for a file named "broken.heic".
ThumbnailCache::Maker makerOf(QSize size) {
    return [size](const QString& path, int) -> std::optional<Thumbnail> {
        if (path.endsWith(QStringLiteral("broken.heic")))
            return std::nullopt;
        Thumbnail t;
        t.width = size.width();
        t.height = size.height();
        t.rgba = QByteArray(qsizetype(size.width()) * size.height() * 4, char(0x80));
        return t;
    };
}

} // namespace

class TestListThumbnails : public QObject {
    Q_OBJECT
private slots:

    // Every picture takes one square cell, so that the names beside them line up; a file
    // whose picture cannot be made shows the broken picture and says it cannot be read.
    void testPicturesInOneCell_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("landscape") << QSize(200, 150) << 1.0;
        QTest::newRow("portrait") << QSize(150, 200) << 1.0;
        QTest::newRow("square") << QSize(64, 64) << 1.0;
        QTest::newRow("narrow and small") << QSize(3, 40) << 1.0;
        QTest::newRow("portrait at scale 2") << QSize(150, 200) << 2.0;
    }
    void testPicturesInOneCell() {
        QFETCH(QSize, picture);
        QFETCH(qreal, ratio);
        ThumbnailCache cache(256, makerOf(picture));
        ThumbnailPictures pictures(cache);
        ConversionListModel model;
        FileEntry photo;
        photo.fullpath = QStringLiteral("/photos/a.heic");
        photo.name = QStringLiteral("a");
        FileEntry broken;
        broken.fullpath = QStringLiteral("/photos/broken.heic");
        broken.name = QStringLiteral("broken");
        model.append(photo);
        model.append(broken);
        const QSize box(48, 48);
        model.showThumbnails(&pictures, box, ratio);
        auto decoration = [&model](int row) {
            return model.data(model.index(row, ConversionListModel::ColFile), Qt::DecorationRole);
        };
        auto status = [&model](int row, int role) {
            return model.data(model.index(row, ConversionListModel::ColStatus), role).toString();
        };
        // Asked for, then made off the UI thread.
        decoration(0);
        decoration(1);
        QTRY_VERIFY(cache.find(photo.fullpath) && cache.hasNone(broken.fullpath));
        for (int row : {0, 1}) {
            const QPixmap cell = decoration(row).value<QPixmap>();
            QVERIFY2(!cell.isNull(), qPrintable(QString::number(row)));
            QCOMPARE(cell.size(), box * ratio);
            QCOMPARE(cell.deviceIndependentSize().toSize(), box);
        }
        QCOMPARE(status(0, Qt::DisplayRole), QStringLiteral("Ready"));
        QCOMPARE(status(1, Qt::DisplayRole), QStringLiteral("Cannot be read"));
        QVERIFY(status(1, Qt::ToolTipRole).contains(QStringLiteral("damaged")));
        // A run's status replaces it.
        model.setStatus(model.nodeAt(1), FileStatus{StatusKind::failed, QStringLiteral("why")});
        QCOMPARE(status(1, Qt::DisplayRole), QStringLiteral("Failed!"));
        QCOMPARE(status(1, Qt::ToolTipRole), QStringLiteral("why"));
        // Without thumbnails nothing is known of the file.
        model.setStatus(model.nodeAt(1), FileStatus{});
        model.showThumbnails(nullptr, QSize(), 1.0);
        QCOMPARE(status(1, Qt::DisplayRole), QStringLiteral("Ready"));
        QCOMPARE(decoration(1).metaType(), QMetaType::fromType<QIcon>()); // the file's icon
    }

    void testThumbnailChoiceKept() {
        TestStore store;
        ScriptedDialogs dialogs;
        for (bool on : {true, false}) {
            {
                AppContext context;
                context.setDialogs(&dialogs);
                MainWindow w(context);
                w.show();
                QCOMPARE(child<QAction>(&w, "thumbnailsAction")->isChecked(), !on);
                child<QAction>(&w, "thumbnailsAction")->trigger();
                QVERIFY(w.close());
            }
            QVERIFY2(
                store.readUser().contains(on ? QStringLiteral("\"thumbnails\"=dword:00000001")
                                             : QStringLiteral("\"thumbnails\"=dword:00000000")),
                qPrintable(store.readUser()));
            AppContext context;
            context.setDialogs(&dialogs);
            MainWindow w(context);
            QCOMPARE(child<QAction>(&w, "thumbnailsAction")->isChecked(), on);
        }
    }

    void testEveryCorpusFileShowsItsPicture() {
        if (!corpusAvailable())
            QSKIP("the corpus (../shared/corpus) is not here");
        TestStore store;
        ScriptedDialogs dialogs;
        AppContext context(
            std::make_unique<HelperHeifService>(binPath(QStringLiteral("lumaport-heifhost"))));
        context.setDialogs(&dialogs);
        MainWindow w(context);
        w.show();
        QStringList files;
        const QDir corpus(corpusPath(QString()));
        for (const QString& name : corpus.entryList(QDir::Files, QDir::Name))
            if (w.adder().isSupportedFile(name))
                files << corpus.filePath(name);
        w.adder().addDroppedPaths(files);
        QTRY_VERIFY(!context.state().operationInProgress);
        ConversionListModel* model = w.files();
        QVERIFY(model->count() > 30);
        w.showThumbnails(true);
        QVERIFY(child<QAction>(&w, "thumbnailsAction")->isChecked());
        // Every entry asks, as a view showing it would; the pictures come one by one.
        auto pictureOf = [&](int row) {
            return model->data(model->index(row, 0), Qt::DecorationRole).value<QPixmap>();
        };
        QStringList missing;
        for (int row = 0; row < model->count(); ++row) {
            const QString path = model->at(row).fullpath;
            QPixmap p;
            QTRY_VERIFY_WITH_TIMEOUT(
                !(p = pictureOf(row)).isNull() || w.pictures()->cache().hasNone(path), 60000);
            if (p.isNull()) {
                missing << QFileInfo(path).fileName();
                continue;
            }
            QVERIFY2(qMax(p.width(), p.height()) > 16, qPrintable(path)); // a picture, no icon
        }
        // None goes without: not the 200- and 289-megapixel images, nor the mirrored 10-bit one.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
        w.showThumbnails(false);
        QVERIFY(pictureOf(0).isNull()); // the icon again
    }

    void testPropertiesShowThePicture() {
        TestStore store;
        ScriptedDialogs dialogs;
        AppContext context(
            std::make_unique<HelperHeifService>(binPath(QStringLiteral("lumaport-heifhost"))));
        context.setDialogs(&dialogs);
        MainWindow w(context);
        w.show();
        w.adder().addFile(fixturePath(QStringLiteral("exif_rot.heic")));
        QCOMPARE(w.files()->count(), 1);
        auto* form = w.findChild<PropertiesWindow*>();
        QVERIFY(form);
        form->showNode(w.files()->nodeAt(0));
        auto* preview = child<QLabel>(form, "preview");
        QTRY_VERIFY(!preview->pixmap().isNull());
        // Turned as the file says: 64x48 stored, shown 48x64.
        QVERIFY(preview->pixmap().height() > preview->pixmap().width());
    }
};

QTEST_MAIN(TestListThumbnails)
#include "tst_list_thumbnails.moc"
