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

#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QtTest>

class TestListThumbnails : public QObject {
    Q_OBJECT
private slots:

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
