// SPDX-License-Identifier: GPL-3.0-or-later
// The "Photos to share" dialog, reached from the main window's button and its Action menu: it
// opens with the stored choices, keeps what was changed on "Ok" only, and the main window's line
// below the list says which choices differ from the defaults.
#include "core/app/app_context.h"
#include "core/settings/settings.h"
#include "core/settings/settings_model.h"
#include "support/named_child.h"
#include "support/test_env.h"
#include "ui/main_window.h"
#include "ui/share_options_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <memory>

using Sizes = QList<QPair<int, int>>;

namespace {
const QString kStoreHead =
    QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\r\n");

QString dword(const char* name, quint32 v) {
    return QStringLiteral("\"%1\"=dword:%2\r\n")
        .arg(QLatin1String(name))
        .arg(v, 8, 16, QChar(u'0'));
}

// What the dialog showed when it opened.
struct ShareVisit {
    bool seen = false;
    QString title;
    int mode = -1;
    QString value; // the spin box's text, its suffix included ("" for full size)
    bool valueEnabled = false;
    int metadata = -1;
    int colour = -1;
    // The spin box's range and suffix for each mode, looked at by choosing it.
    QStringList ranges;
};

// What the test does to the dialog: modes and numbers in turn (a number of -1 leaves the spin
// box as the mode shows it), then the metadata and colour (when not -1), then "Ok" or "Cancel".
struct ShareEdit {
    Sizes sizes;
    int metadata = -1;
    int colour = -1;
    bool ok = true;
};

// Answers the next modal dialog if it is the share dialog; any other is closed so that the test
// cannot hang.
void answerShareDialog(ShareVisit* visit, ShareEdit edit) {
    QTimer::singleShot(0, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* form = qobject_cast<ShareOptionsDialog*>(modal);
        if (!form) {
            if (modal)
                modal->close();
            return;
        }
        auto* mode = child<QComboBox>(form, "sizeModeBox");
        auto* value = child<QSpinBox>(form, "sizeValueSpin");
        auto* metadata = child<QComboBox>(form, "metadataBox");
        auto* colour = child<QComboBox>(form, "colourBox");
        visit->seen = true;
        visit->title = form->windowTitle();
        visit->mode = mode->currentIndex();
        visit->value = value->isEnabled() ? value->text() : QString();
        visit->valueEnabled = value->isEnabled();
        visit->metadata = metadata->currentIndex();
        visit->colour = colour->currentIndex();
        for (const auto& [m, n] : edit.sizes) {
            mode->setCurrentIndex(m);
            if (value->isEnabled())
                visit->ranges << QStringLiteral("%1..%2%3")
                                     .arg(value->minimum())
                                     .arg(value->maximum())
                                     .arg(value->suffix());
            if (n != -1)
                value->setValue(n);
        }
        if (edit.metadata != -1)
            metadata->setCurrentIndex(edit.metadata);
        if (edit.colour != -1)
            colour->setCurrentIndex(edit.colour);
        child<QPushButton>(form, edit.ok ? "okButton" : "cancelButton")->click();
    });
}
} // namespace

class TestShareOptions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void testDialogRoundTrip_data();
    void testDialogRoundTrip();
    void testSpinBoxFollowsTheMode();
    void testChoicesSayWhatTheyDo();

private:
    std::unique_ptr<TestStore> store_;
    std::unique_ptr<AppContext> context_;
};

void TestShareOptions::init() {
    store_ = std::make_unique<TestStore>();
    context_ = std::make_unique<AppContext>();
}

void TestShareOptions::cleanup() {
    context_.reset();
    store_.reset();
}

// From the button or the menu: opens as stored; "Ok" keeps the changes in the store (after the
// close, as every setting), "Cancel" none; the main window's line follows.
void TestShareOptions::testDialogRoundTrip_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("opensMode");
    QTest::addColumn<QString>("opensValue");
    QTest::addColumn<int>("opensMetadata");
    QTest::addColumn<int>("opensColour");
    QTest::addColumn<Sizes>("sizes");
    QTest::addColumn<int>("metadata");
    QTest::addColumn<int>("colour");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("savedLines"); // each in the store after the close
    QTest::addColumn<QString>("line");       // the main window's line after the dialog
    QTest::newRow("defaults, ok unchanged")
        << false << QString() << 0 << QString() << 0 << 0 << Sizes{} << -1 << -1 << true
        << dword("resizemode", 0) + dword("resizepixels", 2048) + dword("metadatamode", 0) +
               dword("srgb", 0)
        << QString();
    QTest::newRow("ok stores all three")
        << false << QString() << 0 << QString() << 0 << 0 << Sizes{{1, 1600}} << 1 << 1 << true
        << dword("resizemode", 1) + dword("resizepixels", 1600) + dword("metadatamode", 1) +
               dword("srgb", 1)
        << "Photos to share: Longest side 1600 px \u00b7 location removed \u00b7 sRGB";
    QTest::newRow("cancel changes nothing")
        << false << dword("resizemode", 2) + dword("resizepercent", 30) << 2 << "30 %" << 0 << 0
        << Sizes{{1, 1600}} << 2 << 1 << false
        << dword("resizemode", 2) + dword("resizepercent", 30) + dword("resizepixels", 2048) +
               dword("metadatamode", 0) + dword("srgb", 0)
        << "Photos to share: 30 %";
    QTest::newRow("menu: ok back to defaults")
        << true << dword("resizemode", 3) + dword("metadatamode", 2) + dword("srgb", 1) << 3
        << "12 MP" << 2 << 1 << Sizes{{0, -1}} << 0 << 0 << true
        << dword("resizemode", 0) + dword("resizemegapixels", 12) + dword("metadatamode", 0) +
               dword("srgb", 0)
        << QString();
    // Trying other modes keeps each one's number; only the mode chosen last is used.
    QTest::newRow("each mode keeps its number")
        << true << QString() << 0 << QString() << 0 << 0
        << Sizes{{1, 1000}, {2, 25}, {3, 20}, {2, -1}} << 2 << -1 << true
        << dword("resizemode", 2) + dword("resizepixels", 1000) + dword("resizepercent", 25) +
               dword("resizemegapixels", 20) + dword("metadatamode", 2)
        << "Photos to share: 25 % \u00b7 metadata removed";
    // The spin box stops at the ends of the mode's range.
    QTest::newRow("percent beyond its range")
        << false << QString() << 0 << QString() << 0 << 0 << Sizes{{2, 400}} << -1 << -1 << true
        << dword("resizemode", 2) + dword("resizepercent", 100) << "Photos to share: 100 %";
}

void TestShareOptions::testDialogRoundTrip() {
    QFETCH(bool, fromMenu);
    QFETCH(QString, stored);
    QFETCH(int, opensMode);
    QFETCH(QString, opensValue);
    QFETCH(int, opensMetadata);
    QFETCH(int, opensColour);
    QFETCH(Sizes, sizes);
    QFETCH(int, metadata);
    QFETCH(int, colour);
    QFETCH(bool, ok);
    QFETCH(QString, savedLines);
    QFETCH(QString, line);
    store_->writeUser(kStoreHead + stored + dword("checkupdates", 0));
    {
        MainWindow w(*context_);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* summary = child<QLabel>(&w, "shareSummaryLabel");
        ShareVisit visit;
        answerShareDialog(&visit, ShareEdit{sizes, metadata, colour, ok});
        if (fromMenu)
            child<QAction>(&w, "shareAction")->trigger();
        else
            child<QPushButton>(&w, "shareButton")->click();
        QVERIFY(visit.seen);
        QCOMPARE(visit.title, QStringLiteral("Photos to Share"));
        QCOMPARE(visit.mode, opensMode);
        QCOMPARE(visit.value, opensValue);
        QCOMPARE(visit.valueEnabled, opensMode != 0);
        QCOMPARE(visit.metadata, opensMetadata);
        QCOMPARE(visit.colour, opensColour);
        QCOMPARE(summary->isVisibleTo(&w), !line.isEmpty());
        if (!line.isEmpty())
            QCOMPARE(summary->text(), line);
        QVERIFY(w.close());
    }
    const QString saved = store_->readUser();
    for (const QString& l : savedLines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        QVERIFY2(saved.contains(l), qPrintable(l + QStringLiteral(" not in:\n") + saved));
}

// Each mode gives the spin box the range of its setting and its unit; full size none.
void TestShareOptions::testSpinBoxFollowsTheMode() {
    store_->writeUser(kStoreHead + dword("checkupdates", 0));
    MainWindow w(*context_);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ShareVisit visit;
    answerShareDialog(&visit, ShareEdit{{{1, -1}, {2, -1}, {3, -1}, {0, -1}}, -1, -1, false});
    child<QPushButton>(&w, "shareButton")->click();
    QVERIFY(visit.seen);
    QStringList expected;
    for (const auto& [key, unit] : {std::pair{SettingKey::resizepixels, " px"},
                                    {SettingKey::resizepercent, " %"},
                                    {SettingKey::resizemegapixels, " MP"}}) {
        const SettingRange range = *settingEntry(key).range;
        expected << QStringLiteral("%1..%2%3").arg(range.min).arg(range.max).arg(unit);
    }
    QCOMPARE(visit.ranges, expected);
    QCOMPARE(expected.first(), QStringLiteral("1..1000000 px")); // lumaport-convert's limits
}

// Every choice has a tooltip that says what it does, and the closed box shows the chosen one's.
void TestShareOptions::testChoicesSayWhatTheyDo() {
    ShareOptionsDialog dialog(context_->settings());
    for (const char* name : {"sizeModeBox", "metadataBox", "colourBox"}) {
        auto* box = child<QComboBox>(&dialog, name);
        QVERIFY(box);
        for (int i = 0; i < box->count(); ++i) {
            QVERIFY2(!box->itemData(i, Qt::ToolTipRole).toString().isEmpty(), name);
            box->setCurrentIndex(i);
            QCOMPARE(box->toolTip(), box->itemData(i, Qt::ToolTipRole).toString());
        }
    }
    QCOMPARE(child<QComboBox>(&dialog, "metadataBox")->itemData(1, Qt::ToolTipRole).toString(),
             QStringLiteral("GPS position and place names are removed; everything else is kept."));
}

QTEST_MAIN(TestShareOptions)
#include "tst_share_options.moc"
