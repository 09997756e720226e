// SPDX-License-Identifier: GPL-3.0-or-later
// The help command and the companion programs of the "Tools" menu: where a companion is
// looked for, what starts, what the user is told, and the help that ships with the program.
#include "core/app/app_context.h"
#include "core/settings/help_tools.h"
#include "core/settings/settings.h"
#include "platform/settings_store.h"
#include "support/named_child.h"
#include "support/recording_shell.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/help_commands.h"
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <memory>

namespace {

// Compared character for character, including the CR LF between the two sentences.
const QString kNotFound =
    QStringLiteral("Component not found\r\nPlease download and install it from our site.");

// Writes the value the companion lookup reads. A failed QVERIFY returns from this function only:
// the calling test is marked as failed but runs on. An empty folder still leaves a key behind,
// which is not the same as having no key.
void storePath(RootKey root, const QString& key, const QString& folder) {
    SettingsStore reg(root);
    QVERIFY(reg.openKey(key, true));
    reg.writeString(QStringLiteral("path"), folder);
    reg.closeKey();
}

// A folder holding an executable of the given name; returns the folder with its separator.
QString makeInstall(const QTemporaryDir& dir, const QString& sub, const QString& exe) {
    // mkpath also succeeds when the folder exists, so several programs can be put into one folder
    // by repeated calls.
    QDir(dir.path()).mkpath(sub);
    // The separator at the end is needed because callers form the program's path by plain joining,
    // as in folder + tool.exe.
    const QString folder = QDir::toNativeSeparators(dir.filePath(sub)) + QDir::separator();
    QFile f(folder + exe);
    if (f.open(QIODevice::WriteOnly))
        f.write("#!/bin/sh\n");
    return folder;
}

// An unreadable file gives the same empty string as an empty one, so a caller that cares has to
// check for existence first.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The tests run the real commands against a scripted set of dialogs and a recording shell, then
// read what arrived in dialogs_->requests and shell_->calls. Companions are "installed" by a file
// in dir_ plus a path in the settings store. Environment variables choose the help folder and the
// update server.
class TestHelpTools : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void testToolsTable();
    void testCompanionLookup_data();
    void testCompanionLookup();
    void testCompanionKeyIgnoresCase();
    void testToolsMenuOfMainWindow();
    void testToolsMenuWithoutServer_data();
    void testToolsMenuWithoutServer();

    void testHelpOpensStartPage();
    void testHelpTopicIsAnAnchor();
    void testHelpFileMissing();
    void testHelpViewerRefused();
    void testOpenFolder_data();
    void testOpenFolder();
    void testShippedHelp();

private:
    std::unique_ptr<TestStore> store_;
    // A fresh context per test: no flag or setting passes from one test to the next.
    std::unique_ptr<AppContext> context_;
    // What the user would have been shown, in order; the tests check the size first, since
    // indexing an empty list is an error.
    std::unique_ptr<ScriptedDialogs> dialogs_;
    // Notes each request as a call with kind "open" for a page, file or folder, or "start" for a
    // program. Its result field is the answer the program gets, so a refusal can be played without
    // changing the system.
    std::unique_ptr<RecordingShell> shell_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// Runs before each test function and each data row. The dialogs and the shell must exist before
// the context is handed their raw pointers.
void TestHelpTools::init() {
    store_ = std::make_unique<TestStore>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    shell_ = std::make_unique<RecordingShell>();
    dir_ = std::make_unique<QTemporaryDir>();
    context_ = std::make_unique<AppContext>();
    context_->setDialogs(dialogs_.get());
    context_->setShell(shell_.get());
}

// Runs after a failed test too, which is why the variables are removed here and not at the end of
// the tests that set them: they belong to the process and would reach the next test.
void TestHelpTools::cleanup() {
    qunsetenv("LUMAPORT_HELP_DIR");
    qunsetenv("LUMAPORT_UPDATE_HOST");
    // The context goes last, after the objects whose raw pointers it was given, so its destructor
    // must not use them. Windows built on it are locals of the tests and are already gone.
    shell_.reset();
    dialogs_.reset();
    store_.reset();
    dir_.reset();
    context_.reset();
}

void TestHelpTools::testToolsTable() {
    const QList<CompanionTool>& tools = companionTools();
    QCOMPARE(tools.size(), 7);
    // Sets drop duplicates, so the sizes checked after the loop show that no two companions share
    // a caption, a key or a program name.
    QSet<QString> captions, keys, exes;
    QString site = QStringLiteral(LUMAPORT_WEBSITE);
    // The configured site may be written with or without its last slash; the pattern below needs
    // exactly one before the folder.
    if (!site.endsWith(u'/'))
        site += u'/';
    // The site is escaped because its dots would otherwise match any character. With both ends
    // anchored, a folder "some-tool" passes only as site + "some-tool/index.shtml?ref=lumaport",
    // and upper case or an extra path level fails.
    const QRegularExpression page(u'^' + QRegularExpression::escape(site) +
                                  QStringLiteral("[a-z0-9-]+/index\\.shtml\\?ref=lumaport$"));
    for (const CompanionTool& t : tools) {
        QVERIFY(!t.caption.isEmpty());
        QCOMPARE(t.settingsKey(),
                 QStringLiteral("Software\\Tarnwick\\") + t.name + QStringLiteral("\\Settings"));
        QVERIFY2(page.match(t.page()).hasMatch(), qPrintable(t.page()));
        QVERIFY(t.page().contains(u'/' + t.folder + QStringLiteral("/index.shtml")));
        // The name is appended to the stored folder, so it must not bring a path of its own.
        QVERIFY(!t.exe.isEmpty() && !t.exe.contains(u'/') && !t.exe.contains(u'\\'));
        captions.insert(t.caption);
        // Lower case, because the lookup ignores the case of keys: two that differ only in case
        // would be the same key.
        keys.insert(t.settingsKey().toLower());
        exes.insert(t.exe);
    }
    QCOMPARE(captions.size(), 7);
    QCOMPARE(keys.size(), 7);
    QCOMPARE(exes.size(), 7);
}

void TestHelpTools::testCompanionLookup_data() {
    QTest::addColumn<QString>("machine"); // "" no value, "-" no key, else a folder name
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("started"); // folder name of the program started; "" none

    QTest::newRow("machine root only") << "all"
                                       << "-"
                                       << "all";
    QTest::newRow("user root only") << "-"
                                    << "mine"
                                    << "mine";
    QTest::newRow("both roots: the user's wins") << "all"
                                                 << "mine"
                                                 << "mine";
    QTest::newRow("user's folder has no program: not found, even though the machine's has")
        << "all"
        << "empty"
        << "";
    QTest::newRow("user's path empty") << "all"
                                       << ""
                                       << "";
    QTest::newRow("missing everywhere") << "-"
                                        << "-"
                                        << "";
    QTest::newRow("folder without the program") << "empty"
                                                << "-"
                                                << "";
}

// The user's key settles the search as soon as it exists, even when its folder is empty or lacks
// the program. With machine "all" and user "empty" nothing starts, while machine "all" and user
// "-" starts the program in "all".
void TestHelpTools::testCompanionLookup() {
    QFETCH(QString, machine);
    QFETCH(QString, user);
    QFETCH(QString, started);
    const CompanionTool& tool = companionTools().at(2);
    const QString all = makeInstall(*dir_, QStringLiteral("all"), tool.exe);
    const QString mine = makeInstall(*dir_, QStringLiteral("mine"), tool.exe);
    // This folder exists and holds a file, but not the companion's, so the lookup has to test for
    // the program and not just for the folder.
    const QString empty = makeInstall(*dir_, QStringLiteral("empty"), QStringLiteral("other"));
    // The name "" falls through to a null string, so storePath creates the key with an empty path.
    // Only "-" skips the call and leaves the root without a key.
    auto folderOf = [&](const QString& name) {
        return name == QLatin1String("all")     ? all
               : name == QLatin1String("mine")  ? mine
               : name == QLatin1String("empty") ? empty
                                                : QString();
    };
    if (machine != QLatin1String("-"))
        storePath(RootKey::LocalMachine, tool.settingsKey(), folderOf(machine));
    if (user != QLatin1String("-"))
        storePath(RootKey::CurrentUser, tool.settingsKey(), folderOf(user));

    runCompanionTool(*dialogs_, *shell_, tool);

    if (started.isEmpty()) {
        // A companion that is not found leads to two things, the message and then its web page.
        // They are recorded in separate lists, so their order relative to each other is not
        // checked here.
        QCOMPARE(dialogs_->requests.size(), 1);
        QCOMPARE(dialogs_->requests[0].kind, QStringLiteral("message"));
        QCOMPARE(dialogs_->requests[0].caption, QStringLiteral("Lumaport"));
        QCOMPARE(dialogs_->requests[0].text, kNotFound);
        QCOMPARE(dialogs_->requests[0].buttons, int(MsgOk));
        QCOMPARE(shell_->calls.size(), 1);
        QCOMPARE(shell_->calls[0].kind, QStringLiteral("open"));
        QCOMPARE(shell_->calls[0].target, tool.page());
    } else {
        QVERIFY(dialogs_->requests.isEmpty());
        QCOMPARE(shell_->calls.size(), 1);
        QCOMPARE(shell_->calls[0].kind, QStringLiteral("start"));
        QCOMPARE(shell_->calls[0].target, folderOf(started) + tool.exe);
        // One empty argument, handed over as it is: no shell sees it.
        QCOMPARE(shell_->calls[0].arguments, QStringList{QString()});
    }
}

void TestHelpTools::testCompanionKeyIgnoresCase() {
    const CompanionTool& tool = companionTools().at(0);
    const QString all = makeInstall(*dir_, QStringLiteral("all"), tool.exe);
    // Stored in upper case but looked up as the table spells it.
    storePath(RootKey::LocalMachine, tool.settingsKey().toUpper(), all);
    QCOMPARE(
        startCompanionProgram(*shell_, tool.settingsKey(), tool.exe, QStringLiteral("a \"b\" & c")),
        CompanionOutcome::Started);
    QCOMPARE(shell_->calls.size(), 1);
    QCOMPARE(shell_->calls[0].kind, QStringLiteral("start"));
    QCOMPARE(shell_->calls[0].target, all + tool.exe);
    // The argument has spaces, quotes and an ampersand, and must arrive as one list element with
    // nothing split, quoted or escaped.
    QCOMPARE(shell_->calls[0].arguments, QStringList{QStringLiteral("a \"b\" & c")});
}

void TestHelpTools::testToolsMenuOfMainWindow() {
    qputenv("LUMAPORT_UPDATE_HOST", "updates.example.org"); // a build with the maker's server
    MainWindow w(*context_);
    QVERIFY(child<QMenu>(&w, "toolsMenu")->menuAction()->isVisible());
    QCOMPARE(child<QMenu>(&w, "toolsMenu")->actions().size(), 7);
    // toolsActions() must give the same action objects in the same order as the menu, not just
    // equal captions.
    QCOMPARE(w.toolsActions(), child<QMenu>(&w, "toolsMenu")->actions());
    for (int i = 0; i < 7; ++i)
        QCOMPARE(child<QMenu>(&w, "toolsMenu")->actions()[i]->text(), companionTools()[i].caption);
    // The last entry, not installed: the message, then its page.
    child<QMenu>(&w, "toolsMenu")->actions().last()->trigger();
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests[0].text, kNotFound);
    QCOMPARE(shell_->calls.size(), 1);
    QCOMPARE(shell_->calls[0].target, companionTools().last().page());
    // The first entry, installed for this user: started.
    const CompanionTool& first = companionTools().first();
    // The path is stored after the window was built, and the entry must still start the program.
    // The lookup therefore belongs to the moment of the click, not to the making of the menu.
    storePath(RootKey::CurrentUser, first.settingsKey(),
              makeInstall(*dir_, QStringLiteral("mine"), first.exe));
    child<QMenu>(&w, "toolsMenu")->actions().first()->trigger();
    // The list still holds the page opened by the last entry, so the start is the second call, at
    // index 1.
    QCOMPARE(shell_->calls.size(), 2);
    QCOMPARE(shell_->calls[1].kind, QStringLiteral("start"));
    QVERIFY(shell_->calls[1].target.endsWith(QDir::separator() + first.exe));
}

// Without the maker's server (as the packages are built) the menu lists only the companions
// found on the machine, and is hidden when there are none.
void TestHelpTools::testToolsMenuWithoutServer_data() {
    QTest::addColumn<QList<int>>("forUser");    // companions installed for this user
    QTest::addColumn<QList<int>>("forMachine"); // and for everybody
    QTest::addColumn<QList<int>>("listed");     // the menu's entries, as indexes of the table
    QTest::newRow("none") << QList<int>{} << QList<int>{} << QList<int>{};
    QTest::newRow("one for the user") << QList<int>{4} << QList<int>{} << QList<int>{4};
    // The user has companion 5 and the machine has companion 1, yet the menu shows 1 before 5:
    // entries follow the table, not the root in which they were found.
    QTest::newRow("in menu order") << QList<int>{5} << QList<int>{1} << QList<int>{1, 5};
}

void TestHelpTools::testToolsMenuWithoutServer() {
    QFETCH(QList<int>, forUser);
    QFETCH(QList<int>, forMachine);
    QFETCH(QList<int>, listed);
    // The variable and the stored paths are set before the window is built, because the menu is
    // examined as soon as the constructor returns.
    qputenv("LUMAPORT_UPDATE_HOST", "");
    const QList<CompanionTool>& tools = companionTools();
    for (int i : forUser)
        storePath(RootKey::CurrentUser, tools[i].settingsKey(),
                  makeInstall(*dir_, QStringLiteral("user"), tools[i].exe));
    for (int i : forMachine)
        storePath(RootKey::LocalMachine, tools[i].settingsKey(),
                  makeInstall(*dir_, QStringLiteral("machine"), tools[i].exe));
    MainWindow w(*context_);
    auto* menu = child<QMenu>(&w, "toolsMenu");
    QCOMPARE(menu->menuAction()->isVisible(), !listed.isEmpty());
    QStringList captions;
    for (const QAction* a : menu->actions())
        captions << a->text();
    QStringList expected;
    for (int i : listed)
        expected << tools[i].caption;
    // Comparing the whole list checks the choice of entries and their order at once.
    QCOMPARE(captions, expected);
    QCOMPARE(w.toolsActions(), menu->actions());
    // With no entries, first() below would be called on an empty list.
    if (listed.isEmpty())
        return;
    // An entry starts its program; no box, no web page.
    menu->actions().first()->trigger();
    QVERIFY(dialogs_->requests.isEmpty());
    QCOMPARE(shell_->calls.size(), 1);
    QCOMPARE(shell_->calls[0].kind, QStringLiteral("start"));
    // In the row that lists 1 and 5, the first entry must start the program of companion 1. An
    // entry that used its position in the menu as the table index would start companion 0.
    QVERIFY(shell_->calls[0].target.endsWith(tools[listed.first()].exe));
}

void TestHelpTools::testHelpOpensStartPage() {
    // The page is copied into the test's own folder, so the expected address depends on
    // LUMAPORT_HELP_DIR and not on where the build put its help.
    QFile::copy(QStringLiteral(LUMAPORT_SOURCE_DIR "/docs/help/index.html"),
                dir_->filePath(QStringLiteral("index.html")));
    qputenv("LUMAPORT_HELP_DIR", dir_->path().toUtf8());
    MainWindow w(*context_);
    child<QAction>(&w, "helpContentsAction")->trigger();
    QVERIFY(dialogs_->requests.isEmpty());
    QCOMPARE(shell_->calls.size(), 1);
    QCOMPARE(shell_->calls[0].kind, QStringLiteral("open"));
    // Both sides are compared as parsed URLs, so the target has to be a file URL and not a bare
    // path.
    QCOMPARE(QUrl(shell_->calls[0].target),
             QUrl::fromLocalFile(dir_->filePath(QStringLiteral("index.html"))));
    // F1 in the list's context menu is the same command.
    child<QAction>(&w, "listHelpAction")->trigger();
    QCOMPARE(shell_->calls.size(), 2);
    QCOMPARE(shell_->calls[1].target, shell_->calls[0].target);
}

// Opens the help below the level of the window, with a topic. The topic has to become the URL's
// fragment; if its "#" were encoded into the path, fragment() would be empty and the browser would
// look for a file of that name.
void TestHelpTools::testHelpTopicIsAnAnchor() {
    QFile::copy(QStringLiteral(LUMAPORT_SOURCE_DIR "/docs/help/index.html"),
                dir_->filePath(QStringLiteral("index.html")));
    qputenv("LUMAPORT_HELP_DIR", dir_->path().toUtf8());
    QVERIFY(
        openHelpFile(*shell_, helpFilePath(), QString::fromLatin1(kHelpMainWindowTopic)).opened);
    QCOMPARE(shell_->calls.size(), 1);
    const QUrl url(shell_->calls[0].target);
    QCOMPARE(url.fragment(), QStringLiteral("main-window"));
    // Without the fragment, the address must be the same start page that the plain help command
    // opens.
    QCOMPARE(url.adjusted(QUrl::RemoveFragment),
             QUrl::fromLocalFile(dir_->filePath(QStringLiteral("index.html"))));
}

void TestHelpTools::testHelpFileMissing() {
    // The folder exists but is empty, so the page is missing while the setting itself is usable.
    qputenv("LUMAPORT_HELP_DIR", dir_->path().toUtf8());
    MainWindow w(*context_);
    child<QAction>(&w, "helpContentsAction")->trigger();
    // A missing file is noticed before the shell is asked, so no browser is started on a dead
    // address.
    QVERIFY(shell_->calls.isEmpty());
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests[0].text,
             QStringLiteral("Unable to open help file ") +
                 QDir::toNativeSeparators(dir_->filePath(QStringLiteral("index.html"))));
    QCOMPARE(dialogs_->requests[0].icon, MsgIcon::Error);
    QCOMPARE(dialogs_->requests[0].buttons, int(MsgOk));
    QVERIFY(w.isEnabled()); // the program goes on
}

void TestHelpTools::testHelpViewerRefused() {
    QFile::copy(QStringLiteral(LUMAPORT_SOURCE_DIR "/docs/help/index.html"),
                dir_->filePath(QStringLiteral("index.html")));
    qputenv("LUMAPORT_HELP_DIR", dir_->path().toUtf8());
    // The call is still recorded; only the answer to the program changes. That is what separates
    // this case from a missing file, where no call is made at all and the box has no advice on
    // what to install.
    shell_->result = false; // no browser took it
    // Called directly with no parent window and an empty topic, so the message must also work
    // without a main window.
    showHelp(*dialogs_, *shell_, nullptr, QString());
    QCOMPARE(shell_->calls.size(), 1);
    QCOMPARE(dialogs_->requests.size(), 1);
    // The file is there: the box says what to install.
    QCOMPARE(dialogs_->requests[0].text,
             QStringLiteral("Unable to open help file ") +
                 QDir::toNativeSeparators(dir_->filePath(QStringLiteral("index.html"))) +
                 QStringLiteral("\n\nNo web browser opened it. Install a web browser (for example "
                                "Firefox) and the xdg-utils package, which hands pages to it."));
    QCOMPARE(dialogs_->requests[0].icon, MsgIcon::Error);
}

// Open Folder without a file manager tells the user what to install, in a box of its own.
void TestHelpTools::testOpenFolder_data() {
    QTest::addColumn<bool>("taken");
    QTest::newRow("a file manager took it") << true;
    QTest::newRow("nothing took it") << false;
}

void TestHelpTools::testOpenFolder() {
    QFETCH(bool, taken);
    shell_->result = taken;
    MainWindow w(*context_);
    // The button acts on the text now in the edit field, with no conversion or saved setting
    // needed first.
    child<QLineEdit>(&w, "outputFolderEdit")->setText(dir_->path());
    child<QPushButton>(&w, "openFolderButton")->click();
    QCOMPARE(shell_->calls.size(), 1);
    QCOMPARE(shell_->calls[0].kind, QStringLiteral("open"));
    // Unlike the help page, the folder is passed as a plain path and not as a file URL.
    QCOMPARE(shell_->calls[0].target, dir_->path());
    if (taken) {
        QVERIFY(dialogs_->requests.isEmpty());
        return;
    }
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests[0].caption, QStringLiteral("Lumaport"));
    QCOMPARE(dialogs_->requests[0].icon, MsgIcon::Warning);
    QCOMPARE(dialogs_->requests[0].text,
             QStringLiteral("The folder %1 could not be opened: no file manager took it.\n\n"
                            "Install a file manager (for example Nautilus, Dolphin, Thunar or "
                            "PCManFM) and the xdg-utils package, which hands folders to it.")
                 .arg(dir_->path()));
}

// Checks the page by searching its raw HTML. A caption looked for at the end must therefore stand
// in the source unbroken, without a line break, a tag or an entity inside it, and a caption
// reworded in the guide has to be changed here too.
void TestHelpTools::testShippedHelp() {
    // The help is copied beside the program by the build, where the program looks for it.
    const QString built = binPath(QStringLiteral("help/index.html"));
    QVERIFY2(QFile::exists(built), qPrintable(built));
    const QString html = readFile(built);
    // Guards against an outdated copy: editing the page in the source tree without building again
    // fails here.
    QCOMPARE(html, readFile(QStringLiteral(LUMAPORT_SOURCE_DIR "/docs/help/index.html")));

    // Every in-page link leads to an anchor that exists, and the topics the program and the
    // guide refer to are there.
    QSet<QString> ids;
    const QRegularExpression idRe(QStringLiteral("\\bid=\"([^\"]+)\""));
    // The loop has no step of its own; next() in the body moves the iterator on.
    for (auto it = idRe.globalMatch(html); it.hasNext();)
        ids.insert(it.next().captured(1));
    // These anchors are referred to by name from outside the page, so renaming one breaks a
    // reference that the link check below cannot see.
    for (const char* topic : {kHelpMainWindowTopic, "settings-window", "overwrite", "layouts",
                              "automation", "properties-window", "progress-window"})
        QVERIFY2(ids.contains(QString::fromLatin1(topic)), topic);
    const QRegularExpression linkRe(QStringLiteral("href=\"#([^\"]+)\""));
    int links = 0;
    for (auto it = linkRe.globalMatch(html); it.hasNext(); ++links) {
        const QString target = it.next().captured(1);
        QVERIFY2(ids.contains(target), qPrintable(target));
    }
    // If the pattern stopped matching, say after a change of quotes, the loop would check nothing
    // and still pass. This minimum catches that.
    QVERIFY(links > 10);
    // Pictures the page shows come with it.
    const QRegularExpression imgRe(QStringLiteral("src=\"([^\"#:]+)\""));
    for (auto it = imgRe.globalMatch(html); it.hasNext();) {
        const QString file = it.next().captured(1);
        QVERIFY2(QFile::exists(binPath(QStringLiteral("help/") + file)), qPrintable(file));
    }
    // The texts a user meets in the program are the ones the guide names.
    for (const char* text :
         {"Open the output folder when finished",
          "Recursively traverse directories when adding files", "Check for updates at startup",
          "Rename it by adding a number", "Keep the original directory structure",
          "Convert files to the same folder as original file", "/AUTOMATE",
          "Apply action to the all files"})
        QVERIFY2(html.contains(QString::fromLatin1(text)), text);
}

// The tests build real windows, so this main has to create a full application object and needs a
// Qt platform plugin that can run.
QTEST_MAIN(TestHelpTools)
#include "tst_help_tools.moc"
