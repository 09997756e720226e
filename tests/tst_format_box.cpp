// SPDX-License-Identifier: GPL-3.0-or-later
// The output format box of the main window, the JPEG, PNG, WebP and AVIF options dialogs
// and the format badge.
#include "core/app/app_context.h"
#include "core/settings/settings.h"
#include "support/named_child.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/format_badge.h"
#include "ui/jpeg_options_dialog.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui/png_options_dialog.h"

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
    bool startChecked = false; // answerCheckDialog's box
    QString startNumber;       // the number beside the track bar when the dialog opens
    QString movedNumber;       // and after the track bar moved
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
// Answers the next modal dialog if it is a `Dialog`: records the check box `check` as it opened,
// clicks it when `toggle`, and presses "Ok" or "Cancel"; any other modal window is closed.
template <class Dialog>
void answerCheckDialog(DialogVisit* visit, const char* check, bool toggle, bool ok) {
    QTimer::singleShot(0, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* form = qobject_cast<Dialog*>(modal);
        if (!form) {
            if (modal)
                modal->close();
            return;
        }
        visit->seen = true;
        visit->title = form->windowTitle();
        auto* box = child<QCheckBox>(form, check);
        visit->startChecked = box->isChecked();
        if (toggle) // on its indicator, as a user clicks
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        child<QPushButton>(form, ok ? "okButton" : "cancelButton")->click();
    });
}

// What an options dialog showed when it opened (slider and check box values by object name),
// and its title.
struct OptionsVisit {
    bool seen = false;
    QString title;
    QVariantMap opened;
};

// Answers the next modal options dialog: records it, sets the sliders named in `moves`,
// clicks the check box `toggle` (when not empty), and presses "Ok" or "Cancel".
void answerOptionsDialog(OptionsVisit* visit, QVariantMap moves, QString toggle, bool ok) {
    QTimer::singleShot(0, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* form = qobject_cast<OptionsDialog*>(modal);
        if (!form) {
            if (modal)
                modal->close();
            return;
        }
        visit->seen = true;
        visit->title = form->windowTitle();
        for (QSlider* s : form->findChildren<QSlider*>())
            visit->opened.insert(s->objectName(), s->value());
        for (QCheckBox* c : form->findChildren<QCheckBox*>())
            visit->opened.insert(c->objectName(), c->isChecked());
        for (auto it = moves.cbegin(); it != moves.cend(); ++it)
            child<QSlider>(form, qPrintable(it.key()))->setValue(it.value().toInt());
        if (!toggle.isEmpty())
            QTest::mouseClick(child<QCheckBox>(form, qPrintable(toggle)), Qt::LeftButton);
        child<QPushButton>(form, ok ? "okButton" : "cancelButton")->click();
    });
}

const QStringList kFormatEntries = {"JPG - JPEG Encoder", "PNG - PNG Encoder",
                                    "WEBP - WebP Encoder", "AVIF - AVIF Encoder"};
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
    void testCheckBoxOfDialog_data();
    void testCheckBoxOfDialog();
    void testWebpAndAvifDialogs_data();
    void testWebpAndAvifDialogs();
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
    QTest::newRow("png") << quint32(1) << 1 << true << 1;
    QTest::newRow("webp") << quint32(2) << 2 << true << 2;
    QTest::newRow("avif") << quint32(3) << 3 << true << 3;
    // Out of range, past the end or negative: no format of its own, so not another one either;
    // the default (JPEG) is shown, converted to and saved over it (loading warns of it).
    QTest::newRow("past the end") << quint32(5) << 0 << true << 0;
    QTest::newRow("negative") << quint32(0xffffffffu) << 0 << true << 0;
}

void TestFormatBox::testStoredCodecSelectsEntry() {
    QFETCH(quint32, stored);
    QFETCH(int, shown);
    QFETCH(bool, optionsEnabled);
    QFETCH(int, saved);
    store_->writeUser(kStoreHead + dword("codec", stored) + dword("checkupdates", 0));
    {
        MainWindow w(*context_);
        QCOMPARE(entriesOf(child<QComboBox>(&w, "formatBox")), kFormatEntries);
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
    // Both formats have options.
    QTest::newRow("png chosen") << quint32(0) << int(Qt::Key_Down) << 1 << true;
    QTest::newRow("jpeg chosen") << quint32(1) << int(Qt::Key_Up) << 0 << true;
    QTest::newRow("webp chosen") << quint32(1) << int(Qt::Key_Down) << 2 << true;
    QTest::newRow("png from webp") << quint32(2) << int(Qt::Key_Up) << 1 << true;
}

void TestFormatBox::testChoosingFormatSetsOptionsButton() {
    QFETCH(quint32, stored);
    QFETCH(int, key);
    QFETCH(int, chosen);
    QFETCH(bool, optionsEnabled);
    store_->writeUser(kStoreHead + dword("codec", stored) + dword("checkupdates", 0));
    MainWindow w(*context_);
    QVERIFY(child<QPushButton>(&w, "optionsButton")->isEnabled());
    // The arrow key picks the neighbouring entry as a user would.
    QTest::keyClick(child<QComboBox>(&w, "formatBox"), Qt::Key(key));
    QCOMPARE(child<QComboBox>(&w, "formatBox")->currentIndex(), chosen);
    QCOMPARE(child<QComboBox>(&w, "formatBox")->currentText(), kFormatEntries[chosen]);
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

// "Progressive" of the JPEG dialog and "Smaller files" of the PNG dialog open as stored (off
// when nothing is stored) and are kept by "Ok" only.
void TestFormatBox::testCheckBoxOfDialog_data() {
    QTest::addColumn<quint32>("codec");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("opensChecked");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("kept");
    for (const auto& [codec, key] : {std::pair{0u, "jpgprogressive"}, {1u, "pngsmaller"}}) {
        const auto row = [&](const char* name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(key, name)));
        };
        *row("absent: off") << codec << QString() << false << false << true << false;
        *row("ok turns on") << codec << dword(key, 0) << false << true << true << true;
        *row("cancel keeps off") << codec << dword(key, 0) << false << true << false << false;
        *row("ok turns off") << codec << dword(key, 1) << true << true << true << false;
        *row("stored on") << codec << dword(key, 1) << true << false << true << true;
    }
}

void TestFormatBox::testCheckBoxOfDialog() {
    QFETCH(quint32, codec);
    QFETCH(QString, stored);
    QFETCH(bool, opensChecked);
    QFETCH(bool, toggle);
    QFETCH(bool, ok);
    QFETCH(bool, kept);
    store_->writeUser(kStoreHead + dword("codec", codec) + stored + dword("checkupdates", 0));
    MainWindow w(*context_);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    DialogVisit visit;
    if (codec == 0)
        answerCheckDialog<JpegOptionsDialog>(&visit, "progressiveCheck", toggle, ok);
    else
        answerCheckDialog<PngOptionsDialog>(&visit, "smallerCheck", toggle, ok);
    child<QPushButton>(&w, "optionsButton")->click();
    QVERIFY(visit.seen);
    QCOMPARE(visit.title, codec == 0 ? QStringLiteral("JPEG Encoder Options")
                                     : QStringLiteral("PNG Encoder Options"));
    QCOMPARE(visit.startChecked, opensChecked);
    const Settings& now = context_->settings().values();
    QCOMPARE(codec == 0 ? now.jpgprogressive : now.pngsmaller, kept);
    // The other choice is untouched.
    QCOMPARE(codec == 0 ? now.pngsmaller : now.jpgprogressive, false);
}

// The WebP and AVIF dialogs open with the stored values (the defaults when none are stored)
// and keep what was changed on "Ok" only, within the settings' ranges.
void TestFormatBox::testWebpAndAvifDialogs_data() {
    QTest::addColumn<quint32>("codec");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVariantMap>("opened");
    QTest::addColumn<QVariantMap>("moves");
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariantMap>("kept"); // settings by name
    const QString webp = QStringLiteral("WebP Encoder Options");
    const QString avif = QStringLiteral("AVIF Encoder Options");
    QTest::newRow("webp defaults")
        << quint32(2) << QString() << webp
        << QVariantMap{{"qualitySlider", 90}, {"losslessCheck", false}} << QVariantMap()
        << QString() << true << QVariantMap{{"webpquality", 90}, {"webplossless", false}};
    QTest::newRow("webp ok stores")
        << quint32(2) << dword("webpquality", 75) << webp
        << QVariantMap{{"qualitySlider", 75}, {"losslessCheck", false}}
        << QVariantMap{{"qualitySlider", 40}} << QString("losslessCheck") << true
        << QVariantMap{{"webpquality", 40}, {"webplossless", true}};
    QTest::newRow("webp cancel keeps")
        << quint32(2) << dword("webpquality", 75) + dword("webplossless", 1) << webp
        << QVariantMap{{"qualitySlider", 75}, {"losslessCheck", true}}
        << QVariantMap{{"qualitySlider", 40}} << QString("losslessCheck") << false
        << QVariantMap{{"webpquality", 75}, {"webplossless", true}};
    QTest::newRow("avif defaults")
        << quint32(3) << QString() << avif << QVariantMap{{"qualitySlider", 70}, {"speedSlider", 8}}
        << QVariantMap() << QString() << true << QVariantMap{{"avifquality", 70}, {"avifspeed", 8}};
    QTest::newRow("avif ok stores")
        << quint32(3) << dword("avifquality", 60) + dword("avifspeed", 6) << avif
        << QVariantMap{{"qualitySlider", 60}, {"speedSlider", 6}}
        << QVariantMap{{"qualitySlider", 50}, {"speedSlider", 2}} << QString() << true
        << QVariantMap{{"avifquality", 50}, {"avifspeed", 2}};
    QTest::newRow("avif cancel keeps")
        << quint32(3) << dword("avifquality", 60) << avif
        << QVariantMap{{"qualitySlider", 60}, {"speedSlider", 8}}
        << QVariantMap{{"qualitySlider", 50}, {"speedSlider", 2}} << QString() << false
        << QVariantMap{{"avifquality", 60}, {"avifspeed", 8}};
    // The sliders stop at the ends of the settings' ranges.
    QTest::newRow("avif beyond the ranges")
        << quint32(3) << QString() << avif << QVariantMap{{"qualitySlider", 70}, {"speedSlider", 8}}
        << QVariantMap{{"qualitySlider", 3}, {"speedSlider", 12}} << QString() << true
        << QVariantMap{{"avifquality", 10}, {"avifspeed", 9}};
}

void TestFormatBox::testWebpAndAvifDialogs() {
    QFETCH(quint32, codec);
    QFETCH(QString, stored);
    QFETCH(QString, title);
    QFETCH(QVariantMap, opened);
    QFETCH(QVariantMap, moves);
    QFETCH(QString, toggle);
    QFETCH(bool, ok);
    QFETCH(QVariantMap, kept);
    store_->writeUser(kStoreHead + dword("codec", codec) + stored + dword("checkupdates", 0));
    MainWindow w(*context_);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(child<QPushButton>(&w, "optionsButton")->isEnabled());

    OptionsVisit visit;
    answerOptionsDialog(&visit, moves, toggle, ok);
    child<QPushButton>(&w, "optionsButton")->click();
    QVERIFY(visit.seen);
    QCOMPARE(visit.title, title);
    QCOMPARE(visit.opened, opened);
    const Settings& values = context_->settings().values();
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const auto entry = std::find_if(settingsTable().begin(), settingsTable().end(),
                                        [&](const SettingEntry& e) { return it.key() == e.name; });
        QVERIFY(entry != settingsTable().end());
        QCOMPARE(settingValue(values, entry->key), it.value());
    }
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
    QTest::newRow("webp") << "WEBP - WebP Encoder"
                          << "WEBP"
                          << "WebP Encoder";
    QTest::newRow("avif") << "AVIF - AVIF Encoder"
                          << "AVIF"
                          << "AVIF Encoder";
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
