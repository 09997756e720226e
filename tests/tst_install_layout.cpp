// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the helper and the help from the executable's folder: in an installed tree, in the
// build tree, and in an installed tree moved elsewhere.
#include "core/app/install_layout.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The install folders the build was configured with, relative to its prefix.
const QString kBinDir = QStringLiteral(LUMAPORT_TEST_BINDIR);
const QString kHeifHost = QStringLiteral(LUMAPORT_TEST_LIBEXECDIR "/lumaport-heifhost");
const QString kHelpDir = QStringLiteral(LUMAPORT_TEST_HELPDIR);

bool touch(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// An installed tree under `prefix`: the programs' folder, the helper and the help.
bool makeInstalledTree(const QString& prefix) {
    return QDir().mkpath(prefix + u'/' + kBinDir) && touch(prefix + u'/' + kHeifHost) &&
           touch(prefix + u'/' + kHelpDir + QStringLiteral("/index.html"));
}

} // namespace

class TestInstallLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void testInstalledTree();
    void testMovedInstalledTree();
    void testBuildTreeBesideTheExecutable();
    void testInstalledPlaceWinsOverBeside();
    void testMissingPartNamesItsInstalledPlace();
    void testRunningProgramInTheBuildTree();
};

void TestInstallLayout::initTestCase() {
    if (QDir::isAbsolutePath(kBinDir) || QDir::isAbsolutePath(kHeifHost) ||
        QDir::isAbsolutePath(kHelpDir))
        QSKIP("the build installs to absolute folders outside one prefix");
}

// The helper and the help are found in the install layout under `prefix`, from its bin folder.
static void verifyPartsUnder(const QString& prefix) {
    const QString bin = prefix + u'/' + kBinDir;
    QCOMPARE(installedPartPath(InstalledPart::HeifHost, bin),
             QDir::cleanPath(prefix + u'/' + kHeifHost));
    QCOMPARE(installedPartPath(InstalledPart::Help, bin),
             QDir::cleanPath(prefix + u'/' + kHelpDir));
}

void TestInstallLayout::testInstalledTree() {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("usr"));
    QVERIFY(makeInstalledTree(prefix));
    verifyPartsUnder(prefix);
}

void TestInstallLayout::testMovedInstalledTree() {
    QTemporaryDir dir;
    QVERIFY(makeInstalledTree(dir.filePath(QStringLiteral("usr"))));
    QVERIFY(
        QDir().rename(dir.filePath(QStringLiteral("usr")), dir.filePath(QStringLiteral("opt"))));
    const QString prefix = dir.filePath(QStringLiteral("opt"));
    verifyPartsUnder(prefix);
}

void TestInstallLayout::testBuildTreeBesideTheExecutable() {
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("build/bin"));
    QVERIFY(touch(bin + QStringLiteral("/lumaport-heifhost")));
    QVERIFY(touch(bin + QStringLiteral("/help/index.html")));
    QCOMPARE(installedPartPath(InstalledPart::HeifHost, bin),
             bin + QStringLiteral("/lumaport-heifhost"));
    QCOMPARE(installedPartPath(InstalledPart::Help, bin), bin + QStringLiteral("/help"));
}

void TestInstallLayout::testInstalledPlaceWinsOverBeside() {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("usr"));
    QVERIFY(makeInstalledTree(prefix));
    const QString bin = prefix + u'/' + kBinDir;
    if (QDir::cleanPath(prefix + u'/' + kHeifHost) == bin + QStringLiteral("/lumaport-heifhost"))
        QSKIP("the build installs the helper beside the programs");
    QVERIFY(touch(bin + QStringLiteral("/lumaport-heifhost")));
    QCOMPARE(installedPartPath(InstalledPart::HeifHost, bin),
             QDir::cleanPath(prefix + u'/' + kHeifHost));
}

void TestInstallLayout::testMissingPartNamesItsInstalledPlace() {
    // An error about a missing part names where the install puts it.
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("usr"));
    const QString bin = prefix + u'/' + kBinDir;
    QVERIFY(QDir().mkpath(bin));
    QCOMPARE(installedPartPath(InstalledPart::HeifHost, bin),
             QDir::cleanPath(prefix + u'/' + kHeifHost));
    QCOMPARE(installedPartPath(InstalledPart::Help, bin),
             QDir::cleanPath(prefix + u'/' + kHelpDir));
}

void TestInstallLayout::testRunningProgramInTheBuildTree() {
    // The tests run from the build tree's bin folder, where the helper and the help are made.
    QCOMPARE(installedPartPath(InstalledPart::HeifHost),
             binPath(QStringLiteral("lumaport-heifhost")));
    QCOMPARE(installedPartPath(InstalledPart::Help), binPath(QStringLiteral("help")));
    QVERIFY(QFileInfo(installedPartPath(InstalledPart::HeifHost)).isExecutable());
    QVERIFY(
        QFileInfo::exists(installedPartPath(InstalledPart::Help) + QStringLiteral("/index.html")));
}

QTEST_MAIN(TestInstallLayout)
#include "tst_install_layout.moc"
