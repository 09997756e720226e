// The output format box of the main window, the JPEG options dialog and the format badge.
#include "core/app/app_context.h"
#include "core/settings/settings.h"
#include "support/named_child.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/format_badge.h"
#include "ui/jpeg_options_dialog.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
const QString kStoreHead =
    QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\r\n");

QString dword(const char* name, quint32 v) {
    return QStringLiteral("\"%1\"=dword:%2\r\n")
        .arg(QLatin1String(name))
        .arg(v, 8, 16, QChar(u'0'));
}

QStringList entriesOf(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Pixels of `area` bright enough to be the badge's white text on the dark test colours.
int whitePixels(const QImage& image, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && c.red() > 160 && c.green() > 160 && c.blue() > 160)
                ++n;
        }
    return n;
}

// What the JPEG dialog showed while it was open, and what the test did to it.
struct DialogVisit {
    bool seen = false;
    QString title;
    int startPosition = -1;
    bool startGainMap = false;
    QString startNumber; // the number beside the track bar when the dialog opens
    QString movedNumber; // and after the track bar moved
    int movedPosition = -1;
};

// Answers the next modal dialog: records it, moves the track bar to `moveTo` (when not -1),
// clicks "Keep HDR (gain map)" when `toggleGainMap`, and presses "Ok" or "Cancel". Any other
// modal window is closed so the test cannot hang.
void answerJpegDialog(DialogVisit* visit, int moveTo, bool ok, bool toggleGainMap = false) {
    QTimer::singleShot(0, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* form = qobject_cast<JpegOptionsDialog*>(modal);
        if (!form) {
            if (modal)
                modal->close();
            return;
        }
        visit->seen = true;
        visit->title = form->windowTitle();
        auto* quality = child<QSlider>(form, "qualitySlider");
        auto* keepHdr = child<QCheckBox>(form, "keepHdrCheck");
        visit->startPosition = quality->value();
        visit->startGainMap = keepHdr->isChecked();
        auto* number = child<QLabel>(form, "qualityValue");
        visit->startNumber = number->text();
        if (moveTo != -1)
            quality->setValue(moveTo);
        visit->movedNumber = number->text();
        visit->movedPosition = quality->value();
        if (toggleGainMap)
            QTest::mouseClick(keepHdr, Qt::LeftButton);
        child<QPushButton>(form, ok ? "okButton" : "cancelButton")->click();
    });
}
} // namespace

class TestFormatBox : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void testStoredCodecSelectsEntry_data();
    void testStoredCodecSelectsEntry();
    void testChoosingFormatSetsOptionsButton_data();
    void testChoosingFormatSetsOptionsButton();
    void testJpegDialog_data();
    void testJpegDialog();
    void testJpegDialogGainMap_data();
    void testJpegDialogGainMap();
    void testEntrySplit_data();
    void testEntrySplit();
    void testBadgeTextOnlyWithDash();
    void testBadgeFontPoints();

private:
    std::unique_ptr<TestStore> store_;
    // A fresh context per test: no flag or setting passes from one test to the next.
    std::unique_ptr<AppContext> context_;
};

void TestFormatBox::init() {
    store_ = std::make_unique<TestStore>();
    context_ = std::make_unique<AppContext>();
}

void TestFormatBox::cleanup() {
    store_.reset();
    context_.reset();
}

void TestFormatBox::testStoredCodecSelectsEntry_data() {
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("optionsEnabled");
    QTest::addColumn<int>("saved");
    QTest::newRow("jpeg") << quint32(0) << 0 << true << 0;
    QTest::newRow("png") << quint32(1) << 1 << false << 1;
    // Past the end: clamped to the last format, and the clamp is what is saved.
    QTest::newRow("past the end") << quint32(5) << 1 << false << 1;
    // Negative: the first format is shown (and converted to); the value is kept until the
    // user picks a format.
    QTest::newRow("negative") << quint32(0xffffffffu) << 0 << true << -1;
}

void TestFormatBox::testStoredCodecSelectsEntry() {
    QFETCH(quint32, stored);
    QFETCH(int, shown);
    QFETCH(bool, optionsEnabled);
    QFETCH(int, saved);
    store_->writeUser(kStoreHead + dword("codec", stored) + dword("checkupdates", 0));
    {
        MainWindow w(*context_);
        QCOMPARE(entriesOf(child<QComboBox>(&w, "formatBox")),
                 QStringList({"JPG - JPEG Encoder", "PNG - PNG Encoder"}));
        QCOMPARE(child<QComboBox>(&w, "formatBox")->currentIndex(), shown);
        QCOMPARE(child<QPushButton>(&w, "optionsButton")->isEnabled(), optionsEnabled);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.close());
    }
    Settings c;
    loadSettings(c);
    QCOMPARE(int(c.codec), saved);
}

void TestFormatBox::testChoosingFormatSetsOptionsButton_data() {
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("optionsEnabled");
    QTest::newRow("png chosen") << quint32(0) << int(Qt::Key_Down) << 1 << false;
    QTest::newRow("jpeg chosen") << quint32(1) << int(Qt::Key_Up) << 0 << true;
}

void TestFormatBox::testChoosingFormatSetsOptionsButton() {
    QFETCH(quint32, stored);
    QFETCH(int, key);
    QFETCH(int, chosen);
    QFETCH(bool, optionsEnabled);
    store_->writeUser(kStoreHead + dword("codec", stored) + dword("checkupdates", 0));
    MainWindow w(*context_);
    QCOMPARE(child<QPushButton>(&w, "optionsButton")->isEnabled(), !optionsEnabled);
    // The arrow key picks the neighbouring entry as a user would.
    QTest::keyClick(child<QComboBox>(&w, "formatBox"), Qt::Key(key));
    QCOMPARE(child<QComboBox>(&w, "formatBox")->currentIndex(), chosen);
    QCOMPARE(child<QComboBox>(&w, "formatBox")->currentText(),
             chosen == 0 ? QStringLiteral("JPG - JPEG Encoder")
                         : QStringLiteral("PNG - PNG Encoder"));
    QCOMPARE(child<QPushButton>(&w, "optionsButton")->isEnabled(), optionsEnabled);
    QCOMPARE(int(context_->settings().values().codec), chosen);
}

void TestFormatBox::testJpegDialog_data() {
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<int>("opensAt");
    QTest::addColumn<int>("moveTo");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kept");
    QTest::newRow("cancel keeps") << quint32(75) << 75 << 40 << false << 75;
    QTest::newRow("ok stores") << quint32(75) << 75 << 40 << true << 40;
    QTest::newRow("ok unmoved") << quint32(100) << 100 << -1 << true << 100;
    QTest::newRow("ok at minimum") << quint32(60) << 60 << 10 << true << 10;
    // The track bar cannot go below 10, so neither can the stored quality.
    QTest::newRow("ok below range") << quint32(60) << 60 << 3 << true << 10;
}

void TestFormatBox::testJpegDialog() {
    QFETCH(quint32, stored);
    QFETCH(int, opensAt);
    QFETCH(int, moveTo);
    QFETCH(bool, ok);
    QFETCH(int, kept);
    store_->writeUser(kStoreHead + dword("codec", 0) + dword("jpgquality", stored) +
                      dword("checkupdates", 0));
    MainWindow w(*context_);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(child<QPushButton>(&w, "optionsButton")->isEnabled());

    DialogVisit visit;
    answerJpegDialog(&visit, moveTo, ok);
    child<QPushButton>(&w, "optionsButton")->click();
    QVERIFY(visit.seen);
    QCOMPARE(visit.title, QStringLiteral("JPEG Encoder Options"));
    QCOMPARE(visit.startPosition, opensAt);
    // The number beside the track bar follows it.
    QCOMPARE(visit.startNumber, QString::number(opensAt));
    QCOMPARE(visit.movedNumber, QString::number(visit.movedPosition));
    if (moveTo == -1)
        QCOMPARE(visit.movedPosition, opensAt);
    QCOMPARE(context_->settings().values().jpgquality, kept);
    const auto* form = w.findChild<JpegOptionsDialog*>(QStringLiteral("jpegOptionsDialog"));
    QVERIFY(form && !form->isVisible());
}

// "Keep HDR (gain map)" opens as stored (on when nothing is stored) and is kept by "Ok" only.
void TestFormatBox::testJpegDialogGainMap_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("opensChecked");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("kept");
    QTest::newRow("absent: on") << QString() << true << false << true << true;
    QTest::newRow("ok turns off") << dword("jpggainmap", 1) << true << true << true << false;
    QTest::newRow("cancel keeps on") << dword("jpggainmap", 1) << true << true << false << true;
    QTest::newRow("ok turns on") << dword("jpggainmap", 0) << false << true << true << true;
    QTest::newRow("stored off") << dword("jpggainmap", 0) << false << false << true << false;
}

void TestFormatBox::testJpegDialogGainMap() {
    QFETCH(QString, stored);
    QFETCH(bool, opensChecked);
    QFETCH(bool, toggle);
    QFETCH(bool, ok);
    QFETCH(bool, kept);
    store_->writeUser(kStoreHead + dword("codec", 0) + stored + dword("checkupdates", 0));
    MainWindow w(*context_);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    DialogVisit visit;
    answerJpegDialog(&visit, -1, ok, toggle);
    child<QPushButton>(&w, "optionsButton")->click();
    QVERIFY(visit.seen);
    QCOMPARE(visit.startGainMap, opensChecked);
    QCOMPARE(context_->settings().values().jpggainmap, kept);
}

void TestFormatBox::testEntrySplit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("description");
    QTest::newRow("jpeg") << "JPG - JPEG Encoder"
                          << "JPG"
                          << "JPEG Encoder";
    QTest::newRow("png") << "PNG - PNG Encoder"
                         << "PNG"
                         << "PNG Encoder";
    QTest::newRow("first dash splits") << "A-B - C"
                                       << "A"
                                       << "B - C";
    QTest::newRow("no dash") << "PNG Encoder"
                             << ""
                             << "PNG Encoder";
}

void TestFormatBox::testEntrySplit() {
    QFETCH(QString, text);
    QFETCH(QString, badge);
    QFETCH(QString, description);
    const FormatEntryText parts = splitFormatEntry(text);
    QCOMPARE(parts.badge, badge);
    QCOMPARE(parts.description, description);
}

void TestFormatBox::testBadgeTextOnlyWithDash() {
    // Dark colours everywhere, so the only white is the badge's text.
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, QColor(60, 60, 60));
    palette.setColor(QPalette::Highlight, QColor(0, 0, 140));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    const QRect entry(0, 0, 200, 20);
    const int slot = 2 * QFontMetrics(font).horizontalAdvance(QStringLiteral("FLAC"));
    const QRect badgeArea = formatEntryGeometry(entry, slot).badgeRect;
    QVERIFY(badgeArea.width() > 10);

    auto draw = [&](const QString& text) {
        QImage image(entry.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        drawFormatEntry(&p, entry, text, false, palette, font, 96);
        p.end();
        return image;
    };
    const QImage withDash = draw(QStringLiteral("JPG - JPEG Encoder"));
    const QImage withoutDash = draw(QStringLiteral("JPEG Encoder"));
    // The pill is drawn either way; only the entry with a short name has text in it.
    QCOMPARE(withoutDash.pixelColor(badgeArea.center()), QColor(0, 0, 140));
    QCOMPARE(whitePixels(withoutDash, badgeArea), 0);
    QVERIFY(whitePixels(withDash, badgeArea) > 5);
}

void TestFormatBox::testBadgeFontPoints() {
    QCOMPARE(badgeFontPoints(45, 20, 96), 9);
    QCOMPARE(badgeFontPoints(45, 20, 144), 6);
}

QTEST_MAIN(TestFormatBox)
#include "tst_format_box.moc"
