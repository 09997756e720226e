// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs that crashed the reader or the conversion library (kept by the fuzzers in
// fuzz/regressions/): read and converted as the program does it (in helper processes), each
// fails with a message of its own, not a helper's death, and leaves no output, and the
// program's process lives on. A kept input named "converts-..." is a valid file that made our
// code fail: it is read and converted.
#include "core/readers/helper_heif_service.h"
#include "core/readers/libheif_reader.h"
#include "support/test_env.h"
#include <heifconvert/heifconvert.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestFuzzRegressions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        helpers_ =
            std::make_unique<HelperHeifService>(binPath(QStringLiteral("lumaport-heifhost")));
    }
    void cleanupTestCase() { helpers_.reset(); }

    void keptInputEndsCleanly_data() {
        QTest::addColumn<QString>("path");
        const QDir root(QStringLiteral(LUMAPORT_SOURCE_DIR "/fuzz/regressions"));
        for (const QString& target : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir dir(root.filePath(target));
            for (const QString& name : dir.entryList(QDir::Files))
                QTest::newRow(qPrintable(target + u'/' + name)) << dir.filePath(name);
        }
    }
    void keptInputEndsCleanly() {
        QFETCH(QString, path);
        const bool valid = QFileInfo(path).fileName().startsWith(QStringLiteral("converts-"));
        QString message;
        try {
            LibheifReader reader(path, *helpers_);
        } catch (const ReaderError& e) {
            message = e.message();
        }
        if (valid)
            QVERIFY2(message.isEmpty(), qPrintable(message));
        else
            QVERIFY2(message.startsWith(QStringLiteral("Could not read HEIF/AVIF file ")),
                     qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("stopped unexpectedly")), qPrintable(message));

        QTemporaryDir out;
        const QByteArray in = QFile::encodeName(path);
        const QByteArray jpg = QFile::encodeName(out.filePath(QStringLiteral("x.jpg")));
        const int code = helpers_->convert({in, jpg}).code;
        QCOMPARE_NE(code, int(HEIFCONVERT_HELPER_CRASHED));
        if (valid) {
            QCOMPARE(code, int(HEIFCONVERT_OK));
            QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.jpg")});
        } else {
            QVERIFY(code != HEIFCONVERT_OK);
            QVERIFY(QDir(out.path()).isEmpty());
        }
    }

private:
    std::unique_ptr<HelperHeifService> helpers_; // read and convert as the program does
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzz_regressions.moc"
