// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion list in the main window: header check box, sorting by header clicks, moving
// the focused entry by drag and drop, removing, clearing, row shading, and the model's
// contract with Qt's views.
#include "core/app/app_context.h"
#include "support/named_child.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/conversion_list_model.h"
#include "ui/conversion_list_view.h"
#include "ui/file_adder.h"
#include "ui/main_window.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMimeData>
#include <QtTest>
#include <memory>

namespace {
// Builds a record without touching the disk. The path follows from the name, so entry("b") gets
// /photos/b.heic, and it keeps the .heic ending even when another format is passed; the Format
// column is tested through the format field alone.
FileEntry entry(const QString& name, const QString& images = QStringLiteral("1"),
                StatusKind status = StatusKind::ready,
                const QString& format = QStringLiteral("HEIC")) {
    return FileEntry{name, QStringLiteral("/photos/") + name + QStringLiteral(".heic"), format,
                     images, FileStatus{status, {}}};
}

// Reads through data() with the display role, so the result is the text a view would show, top to
// bottom, and not the stored record.
QStringList column(const ConversionListModel& m, int col) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, col).data().toString();
    return out;
}

// The fullpaths, which tell entries with equal names apart.
QStringList paths(const ConversionListModel& m) {
    QStringList out;
    for (int r = 0; r < m.count(); ++r)
        out << m.at(r).fullpath;
    return out;
}
} // namespace

// Drives the conversion list through a real, shown MainWindow. init() builds store, context and
// window anew for a test, and cleanup() takes them down again. Tests mostly append made-up entries
// straight to the model m_, then act on it directly, through the window's commands, or with mouse
// and drop events sent to the view, and compare the column texts that result.
class TestFilesList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void testColumnsAndTexts();
    void testStatusTipTellsWhy_data();
    void testStatusTipTellsWhy();
    void testHeaderBoxFollowsEntries();
    void testHeaderBoxClickChecksAndUnchecksAll();
    void testHeaderBoxOnEmptyList();
    void testSortByHeaderClick_data();
    void testSortByHeaderClick();
    void testEachColumnTogglesOnItsOwn();
    void testNameSortKeepsEqualNamesInOrder();
    void testRemoveSelected();
    void testRemoveNothingSelected();
    void testClearEmptiesPendingToo();
    void testDragFocusedEntry_data();
    void testDragFocusedEntry();
    void testDropFromElsewhereRefused();
    void testModelContract();

private:
    // Clicks column `col`'s header away from its check box.
    void clickHeader(int col);
    void clickHeaderBox();
    std::unique_ptr<TestStore> store_;
    // A fresh context per test: no flag or setting passes from one test to the next.
    std::unique_ptr<AppContext> context_;
    // Built on *context_, so the context has to outlive it; being declared after context_, it is
    // also destroyed first if cleanup() has not run.
    std::unique_ptr<MainWindow> w_;
    // Borrowed from w_ and fetched again in init(); not to be used once cleanup() has destroyed
    // the window.
    ConversionListModel* m_ = nullptr;
};

// The store comes first, so that the context and the window are created with the test's store in
// place. Waiting for exposure matters to the tests that click or drop, as they compute positions
// from the laid-out header and rows.
void TestFilesList::init() {
    store_ = std::make_unique<TestStore>();
    context_ = std::make_unique<AppContext>();
    w_ = std::make_unique<MainWindow>(*context_);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    m_ = w_->files();
}

// Qt Test runs all test functions on one object, so the members have to be released here and not
// left to the destructor. The window goes before the context it was given.
void TestFilesList::cleanup() {
    w_.reset();
    store_.reset();
    context_.reset();
}

void TestFilesList::clickHeader(int col) {
    ConversionListHeader* h = child<ConversionListView>(w_, "conversionList")->filesHeader();
    // Aims 20 pixels inside the section's right edge: a section at 300 that is 100 wide is clicked
    // at 380. That is clear of the resize grip at the edge, but a section narrower than 20 pixels
    // would send the click to its left neighbour.
    const int x = h->sectionViewportPosition(col) + h->sectionSize(col) - 20;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
}

void TestFilesList::clickHeaderBox() {
    ConversionListHeader* h = child<ConversionListView>(w_, "conversionList")->filesHeader();
    // Asks the header for the box's place, so the click follows any change of layout. It goes to
    // the viewport, which is the widget that receives a header's mouse events.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, h->checkBoxRect().center());
}

void TestFilesList::testColumnsAndTexts() {
    QCOMPARE(m_->columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << m_->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"  File", "Format", "Images", "Status"}));
    QCOMPARE(m_->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("Check/Uncheck All Files"));
    m_->append({entry("a", "3", StatusKind::done, "AVIF")});
    QCOMPARE(column(*m_, 0), QStringList{"a"});
    QCOMPARE(column(*m_, 1), QStringList{"AVIF"});
    QCOMPARE(column(*m_, 2), QStringList{"3"});
    QCOMPARE(column(*m_, 3), QStringList{"Done!"});
    // The entry was appended with no word about checking, so this shows that new entries start
    // checked.
    QCOMPARE(m_->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

void TestFilesList::testStatusTipTellsWhy_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("tip");
    const QString why = QStringLiteral("The input file holds no still image");
    // The Status cell keeps its short text, and the reason appears in the tip. With no reason, as
    // in the rows below, the tip falls back to the text shown.
    QTest::newRow("failed, with its reason") << int(StatusKind::failed) << why << "Failed!" << why;
    QTest::newRow("failed, no reason") << int(StatusKind::failed) << ""
                                       << "Failed!"
                                       << "Failed!";
    QTest::newRow("done") << int(StatusKind::done) << ""
                          << "Done!"
                          << "Done!";
}

void TestFilesList::testStatusTipTellsWhy() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(QString, tip);
    m_->append({entry("a"), entry("b")});
    // Created after the append, so the single signal counted below can only come from setStatus().
    // It has to name the Status cell of row 1, or a view would repaint the wrong place.
    QSignalSpy changed(m_, &QAbstractItemModel::dataChanged);
    m_->setStatus(m_->nodeAt(1), FileStatus{StatusKind(kind), message});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), m_->index(1, ConversionListModel::ColStatus));
    const QModelIndex status = m_->index(1, ConversionListModel::ColStatus);
    QCOMPARE(status.data().toString(), shown);
    QCOMPARE(status.data(Qt::ToolTipRole).toString(), tip);
    QCOMPARE(m_->at(1).status.message, message);
    // The other columns and entries keep their own tips.
    QCOMPARE(m_->index(1, ConversionListModel::ColFile).data(Qt::ToolTipRole).toString(),
             QString("b"));
    QCOMPARE(m_->index(0, ConversionListModel::ColStatus).data(Qt::ToolTipRole).toString(),
             QString("Ready"));
}

void TestFilesList::testHeaderBoxFollowsEntries() {
    // Right after start, with the list empty, the box shows checked.
    QVERIFY(m_->headerChecked());
    m_->append({entry("a"), entry("b"), entry("c")});
    QVERIFY(m_->headerChecked());
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(m_->at(r).status.kind, StatusKind::ready);
        QVERIFY(m_->checkedAt(r));
    }
    // Through the view, as a click on the entry's box does.
    QVERIFY(m_->setData(m_->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    // One unchecked entry out of three is enough to clear the header box.
    QVERIFY(!m_->headerChecked());
    QVERIFY(m_->setData(m_->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(m_->headerChecked());
    // The conversion engine unchecks entries through the list interface.
    m_->setChecked(m_->nodeAt(2), false);
    QVERIFY(!m_->headerChecked());
    // Removing the only unchecked entry leaves all checked.
    m_->removePositions({2});
    QVERIFY(m_->headerChecked());
}

void TestFilesList::testHeaderBoxClickChecksAndUnchecksAll() {
    m_->append({entry("a"), entry("b"), entry("c")});
    QVERIFY(m_->headerChecked());
    // The box starts checked, so the first click unchecks all entries and the second checks them
    // again.
    clickHeaderBox();
    QVERIFY(!m_->headerChecked());
    for (int r = 0; r < 3; ++r)
        QVERIFY(!m_->checkedAt(r));
    clickHeaderBox();
    QVERIFY(m_->headerChecked());
    for (int r = 0; r < 3; ++r)
        QVERIFY(m_->checkedAt(r));
    // A click on the box is not a sort.
    QCOMPARE(child<ConversionListView>(w_, "conversionList")->filesHeader()->sortGlyphColumn(), -1);
}

void TestFilesList::testHeaderBoxOnEmptyList() {
    m_->append({entry("a")});
    w_->clearList();
    QCOMPARE(m_->count(), 0);
    // The cleared list shows an unchecked box, unlike the list that is empty right after start.
    QVERIFY(!m_->headerChecked());
    clickHeaderBox();
    QCOMPARE(m_->count(), 0); // nothing to change; the box just shows the click
    // The click above left the box checked. Deleting with no entries has to clear it again, even
    // though nothing is removed.
    w_->deleteSelected();
    QVERIFY(!m_->headerChecked());
}

// The first click on a column sorts descending and the second ascending, hence 1 click for the
// descending rows and 2 for the ascending ones.
void TestFilesList::testSortByHeaderClick_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("expected");
    // Images compare as text: 10 before 9.
    QTest::newRow("images ascending") << 2 << 2 << QStringList({"1", "10", "9"});
    QTest::newRow("images descending") << 2 << 1 << QStringList({"9", "10", "1"});
    // Ordered by the text shown, not by the numbers of StatusKind.
    QTest::newRow("status ascending")
        << 3 << 2
        << QStringList({"Canceled", "Done!", "Failed!", "Processing...", "Ready", "Skipped"});
    QTest::newRow("status descending")
        << 3 << 1
        << QStringList({"Skipped", "Ready", "Processing...", "Failed!", "Done!", "Canceled"});
    // Capitals come before small letters in a case-sensitive comparison, so avif lands after HEIC;
    // ignoring case would put it next to AVIF.
    QTest::newRow("format is case-sensitive") << 1 << 2 << QStringList({"AVIF", "HEIC", "avif"});
}

void TestFilesList::testSortByHeaderClick() {
    QFETCH(int, col);
    QFETCH(int, clicks);
    QFETCH(QStringList, expected);
    if (col == 2) {
        // The starting order matches neither expected result, so a click that sorts nothing cannot
        // pass.
        m_->append({entry("a", "10"), entry("b", "9"), entry("c", "1")});
    } else if (col == 3) {
        // Casts 0 to 5 to get six different kinds, added one by one in shuffled order.
        for (qint32 s : {5, 0, 2, 4, 3, 1})
            m_->append(entry(QString::number(s), "1", StatusKind(s)));
    } else {
        m_->append({entry("a", "1", StatusKind::ready, "avif"),
                    entry("b", "1", StatusKind::ready, "HEIC"),
                    entry("c", "1", StatusKind::ready, "AVIF")});
    }
    for (int i = 0; i < clicks; ++i)
        clickHeader(col);
    QCOMPARE(column(*m_, col), expected);
    ConversionListHeader* h = child<ConversionListView>(w_, "conversionList")->filesHeader();
    QCOMPARE(h->sortGlyphColumn(), col);
    // An odd number of clicks ends on descending, an even one on ascending: 1 % 2 is 1, 2 % 2 is
    // 0.
    QCOMPARE(h->sortGlyphOrder(), clicks % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Entries added after a sort go to the end, whatever the glyph says.
    m_->append(entry("zz", "0", StatusKind::ready, "0"));
    // With images ascending, "0" would belong before "1"; finding the entry last shows that
    // appending does not sort again.
    QCOMPARE(m_->at(m_->count() - 1).name, QStringLiteral("zz"));
}

void TestFilesList::testEachColumnTogglesOnItsOwn() {
    m_->append({entry("a", "1"), entry("b", "2")});
    clickHeader(2); // Images: descending
    QCOMPARE(column(*m_, 2), QStringList({"2", "1"}));
    // With one direction shared by all columns, this second click would sort ascending and give a,
    // b.
    clickHeader(0); // File: its own first click, descending
    QCOMPARE(column(*m_, 0), QStringList({"b", "a"}));
    // The direction of Images is remembered across the sort by File; a shared toggle would be back
    // at descending here.
    clickHeader(2); // Images again: ascending now
    QCOMPARE(column(*m_, 2), QStringList({"1", "2"}));
    clickHeader(0); // File again: ascending
    QCOMPARE(column(*m_, 0), QStringList({"a", "b"}));
}

void TestFilesList::testNameSortKeepsEqualNamesInOrder() {
    // b and B compare equal (ASCII letters only are folded); é is above every ASCII letter.
    m_->append({entry("b"), entry("a"), entry("B"), entry(QStringLiteral("\u00e9")), entry("c")});
    const QString lowerB = QStringLiteral("/photos/b.heic"),
                  upperB = QStringLiteral("/photos/B.heic");
    clickHeader(0); // Z to A
    // The small b stays ahead of B as it was appended, even going from Z to A. Simply reversing
    // the ascending list would swap the two.
    QCOMPARE(column(*m_, 0), QStringList({QStringLiteral("\u00e9"), "c", "b", "B", "a"}));
    clickHeader(0); // A to Z
    QCOMPARE(column(*m_, 0), QStringList({"a", "b", "B", "c", QStringLiteral("\u00e9")}));
    // The paths are compared with case, so the two entries that count as equal in the sort can
    // still be told apart.
    const QStringList p = paths(*m_);
    QVERIFY(p.indexOf(lowerB) < p.indexOf(upperB));
}

void TestFilesList::testRemoveSelected() {
    m_->append({entry("a"), entry("b"), entry("c"), entry("d"), entry("e")});
    m_->setData(m_->index(1, 0), Qt::Unchecked, Qt::CheckStateRole); // b unchecked
    QVERIFY(!m_->headerChecked());
    QItemSelectionModel* sel = child<ConversionListView>(w_, "conversionList")->selectionModel();
    sel->select(m_->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(m_->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows 1 and 3 are positions from before the removal. Taking out row 1 first and then using 3
    // unchanged would hit e instead of d.
    w_->deleteSelected();
    QCOMPARE(column(*m_, 0), QStringList({"a", "c", "e"}));
    QVERIFY(m_->headerChecked()); // the unchecked one went
    // The shading follows the new positions.
    for (int r = 0; r < 3; ++r) {
        const QVariant bg = m_->index(r, 2).data(Qt::BackgroundRole);
        // Even rows are grey and odd rows have no background of their own. Entry c moves from row
        // 2 to row 1 and so has to lose its shading.
        QCOMPARE(bg.isValid(), r % 2 == 0);
        if (bg.isValid())
            QCOMPARE(bg.value<QColor>(), QColor(245, 245, 245));
    }
}

void TestFilesList::testRemoveNothingSelected() {
    m_->append({entry("a"), entry("b")});
    // Clearing the selection model also drops the current index, so neither a selected nor a
    // focused entry is left to delete.
    child<ConversionListView>(w_, "conversionList")->selectionModel()->clear();
    w_->deleteSelected();
    QCOMPARE(m_->count(), 2);
}

void TestFilesList::testClearEmptiesPendingToo() {
    // Goes through the adder instead of the model, because an added file has to appear in the
    // pending list as well, and clearList() has to empty both.
    w_->adder().addFile(fixturePath("one.heic"));
    QCOMPARE(m_->count(), 1);
    QCOMPARE(w_->adder().pendingEntries().size(), 1);
    w_->clearList();
    QCOMPARE(m_->count(), 0);
    QVERIFY(w_->adder().pendingEntries().isEmpty());
    QVERIFY(!m_->headerChecked());
}

void TestFilesList::testDragFocusedEntry_data() {
    QTest::addColumn<int>("target"); // row under the drop point, -1: below the last entry
    QTest::addColumn<bool>("upper"); // upper part of that row
    QTest::addColumn<QStringList>("expected");
    // Targets are rows before the move. With b taken from row 1 and dropped on the upper part of
    // row 3, it lands directly before d.
    QTest::newRow("before") << 3 << true << QStringList({"a", "c", "b", "d", "e"});
    QTest::newRow("after") << 3 << false << QStringList({"a", "c", "d", "b", "e"});
    QTest::newRow("before first") << 0 << true << QStringList({"b", "a", "c", "d", "e"});
    QTest::newRow("after last") << 4 << false << QStringList({"a", "c", "d", "e", "b"});
    QTest::newRow("nowhere") << -1 << false << QStringList({"a", "b", "c", "d", "e"});
}

void TestFilesList::testDragFocusedEntry() {
    QFETCH(int, target);
    QFETCH(bool, upper);
    QFETCH(QStringList, expected);
    m_->append({entry("a"), entry("b"), entry("c"), entry("d"), entry("e")});
    ConversionListView* v = child<ConversionListView>(w_, "conversionList");
    // b is focused, d selected as well: only the focused entry moves.
    v->setCurrentIndex(m_->index(1, 0));
    v->selectionModel()->select(m_->index(3, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QPoint at;
    if (target >= 0) {
        const QRect r = v->visualRect(m_->index(target, 1));
        // Two pixels inside the edge keeps the point within the row but clearly in its upper or
        // lower part.
        at = QPoint(r.center().x(), upper ? r.top() + 2 : r.bottom() - 2);
    } else {
        const QRect last = v->visualRect(m_->index(4, 1));
        at = QPoint(last.center().x(), last.bottom() + 30);
    }
    // The model makes the data for the focused entry, as in a real drag, and the caller owns the
    // result.
    std::unique_ptr<QMimeData> mime(m_->mimeData({v->currentIndex()}));
    // The events are sent by hand, since a real drag would run its own event loop. Entering is
    // accepted even below the last entry; what happens to the order is settled at the drop.
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(v->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(v->viewport(), &drop);
    QCOMPARE(column(*m_, 0), expected);
    // Every entry keeps its check state and record.
    QCOMPARE(m_->count(), 5);
    QVERIFY(m_->headerChecked());
}

void TestFilesList::testDropFromElsewhereRefused() {
    m_->append({entry("a"), entry("b")});
    ConversionListView* v = child<ConversionListView>(w_, "conversionList");
    QMimeData mime;
    // The type is the list's own but the content is not, so checking the type alone would let this
    // through.
    mime.setData(ConversionListModel::entryMimeType(), "someone else");
    const QPoint at = v->visualRect(m_->index(0, 1)).center();
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(v->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    v->setCurrentIndex(m_->index(1, 0));
    // Sent although entering was refused, so the drop has to do its own check. With b focused, an
    // accepted drop over a could change the order.
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(v->viewport(), &drop);
    QCOMPARE(column(*m_, 0), QStringList({"a", "b"}));
}

void TestFilesList::testModelContract() {
    // The tester listens to the model's signals and checks its structure as it changes, turning
    // any breach into a test failure. The calls below therefore need few checks of their own; they
    // exist to make the model insert, sort, move, change and remove.
    QAbstractItemModelTester tester(m_, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_->append({entry("c", "2"), entry("a", "10"), entry("b", "9")});
    m_->append(entry("d"));
    m_->setData(m_->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    m_->sortBy(0, true);
    m_->sortBy(2, false);
    // First to last, then last to first: Qt counts the destination row differently when a row
    // moves down than when it moves up, so both directions are tried.
    m_->moveEntry(0, 3, ConversionListModel::DropPlace::Below);
    m_->moveEntry(3, 0, ConversionListModel::DropPlace::Above);
    m_->setStatus(m_->nodeAt(1), FileStatus{StatusKind::done, {}});
    m_->setHeaderData(0, Qt::Horizontal, Qt::Unchecked, Qt::CheckStateRole);
    // Rows 0 and 2 are not adjacent, so they cannot be announced as one removed range.
    m_->removePositions({0, 2});
    m_->clear();
    // Appending after clear() checks that the emptied model still takes entries properly.
    m_->append(entry("e"));
    QCOMPARE(m_->count(), 1);
}

// Widgets need a full QApplication, which this macro creates; the guiless variant would not do
// here.
QTEST_MAIN(TestFilesList)
#include "tst_conversion_list.moc"
