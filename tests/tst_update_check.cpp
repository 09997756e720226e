// SPDX-License-Identifier: GPL-3.0-or-later
// The update check: version comparison, the exchange with a local HTTPS server, the boxes the
// user sees and the waiting between two checks.
#include "core/app/app_context.h"
#include "core/settings/settings.h"
#include "core/update/update_check.h"
#include "support/named_child.h"
#include "support/recording_shell.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/main_window.h"
#include "ui/update_prompt.h"

#include <QAction>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Runs the update check against a small HTTPS server in the same process and compares the requests
// it receives, the boxes shown and the addresses opened. initTestCase makes one certificate and
// one server for the whole run; init gives each test a normal answer, scripted dialogs, a
// recording shell and a new context. A test sets the server's answer, starts a check, waits for it
// and then reads what was recorded. Direct tests reach the server through localOptions, window
// tests through environment variables set before the window is made. Server and check share the
// main thread, so an answer can come only while events are processed.
const QString kCRLF = QStringLiteral("\r\n");
// The local server's host, which the checks' addresses and texts name.
const QString kLocalHost = QStringLiteral("127.0.0.1");

// The address "Yes" opens for a host: the build's download page, or the server's page when the
// build names none; never an installer outside Windows.
QString expectedDownloadAddress(const QString& host) {
#ifdef Q_OS_WIN
    // The address has no port, although the local server listens on one chosen by the system: the
    // addresses come from the host name alone, and the port matters only for the connection.
    return QStringLiteral("https://") + host + QStringLiteral("/downloads/lumaport.exe");
#else
    const QString page = QStringLiteral(LUMAPORT_DOWNLOAD_PAGE);
    return page.isEmpty() ? QStringLiteral("https://") + host + QStringLiteral("/lumaport/") : page;
#endif
}
// A bound for exchanges with the local server on a busy machine; they take milliseconds.
constexpr int kNetworkWaitMs = 60000;

// A one-page HTTPS server on 127.0.0.1 that records what it was asked.
class HttpsServer : public QTcpServer {
public:
    // Certificate and key must be set before the first connection, because incomingConnection
    // hands them to each new socket.
    QSslCertificate certificate;
    QSslKey key;
    // Status and body are read when the reply is written, not when the request arrives, so a held
    // request gets the values that stand at release().
    int status = 200;
    QByteArray body = "3.4.0.0";
    bool silent = false; // accepts, reads the request, never answers
    bool hold = false;   // answers only on release()
    // Request heads in order of arrival, without the blank line that ends them. Silent and held
    // requests are recorded too, so a test can wait for a request that has no answer yet.
    QList<QByteArray> requests;

    // Clears the flag before it answers, so that later requests are answered at once. With nothing
    // held it only resets the flag, which lets cleanup() call it after any test.
    void release() {
        hold = false;
        for (auto& socket : held_)
            if (socket)
                respond(socket);
        held_.clear();
    }

protected:
    // Replaces the plain TCP socket of QTcpServer with a TLS one. The socket is not queued as a
    // pending connection; it works through its signals and is a child of the server until it
    // disconnects.
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        // Concerns only the client's certificate, which the server does not ask for. The client
        // still checks the server's certificate, and the certificate tests depend on that.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // One buffer per connection, kept alive by the lambda that captures it. A request may
        // arrive in several pieces, so they are collected across readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // The blank line ends the head. Until it has come the result is -1 and the handler
            // waits for more data.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Recorded before silent and hold are looked at, so both kinds count as received.
            // Silent is tested first: a silent request is not kept, and release() will not answer
            // it.
            requests.append(buffer->left(end));
            buffer->clear();
            if (silent)
                return;
            if (hold)
                held_.append(socket);
            else
                respond(socket);
        });
        // The socket deletes itself once the connection is gone, which may happen while it is
        // still in held_.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Started last, when certificate, key and handlers are in place. Request data becomes
        // readable only after the handshake, so a client that refuses the certificate leaves
        // requests empty.
        socket->startServerEncryption();
    }

private:
    // Writes one complete reply and closes. Content-Length comes from the body, so an empty body
    // is a valid answer of length 0 and not a broken transfer.
    void respond(QSslSocket* socket) {
        QByteArray reply =
            "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n" +
            "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
        socket->write(reply);
        // Closes only after the pending bytes are written, so the reply is not cut off.
        socket->disconnectFromHost();
    }
    // Guarded pointers: a socket deleted after the client hung up turns null here, and release()
    // skips it.
    QList<QPointer<QSslSocket>> held_;
};

} // namespace

// Tests the check in three layers: pure functions such as the version comparison, an UpdateCheck
// with its UpdatePrompt against the local server, and the whole MainWindow. The fixture owns
// server, dialogs and shell; the context is given plain pointers to the last two.
class TestVersionCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void testIsNewerVersion_data();
    void testIsNewerVersion();
    void testCaptionParts();
    void testRequestTarget_data();
    void testRequestTarget();
    void testServerFromEnvironment();

    void testAnswers_data();
    void testAnswers();
    void testYesOpensDownloadAddress();
    void testRequestOnTheWire();
    void testUntrustedCertificateFails();
    void testNoServerReportsFailure();
    void testSilentServerEndsAsFailure();
    void testSecondCheckWaitsForFirst();
    void testStartupRule_data();
    void testStartupRule();
    void testNoServerNoStartupCheck();
    void testBuildWithoutStartupCheck();
    void testVersionFetchedSeesAnswer();
    void testCertificateForAnotherHostFails();

    void testMainWindowCaptionAndSetup();
    void testMainWindowStartupCheck_data();
    void testMainWindowStartupCheck();
    void testMainWindowMenuCommand();
    void testMainWindowCloseWaitsForCheck();
    void testMainWindowCloseHidesAtOnce();
    void testMainWindowWithoutUpdateServer();

private:
    // The program's options, pointed at the local server.
    UpdateCheckOptions localOptions(bool trusted = true, int timeoutMs = 30000) const;
    // The program's start-up check on, pointed at the local server, which holds its answer
    // ("up to date") until released.
    void holdStartupAnswer(TestStore& store);

    // Holds key.pem and cert.pem for the whole run. The window tests pass the path of cert.pem to
    // the program, so the directory must outlive them.
    QTemporaryDir dir_;
    // Holds exactly one certificate. It is self-signed, so the same certificate is what the server
    // presents and what the client must be told to trust.
    QList<QSslCertificate> ca_;
    std::unique_ptr<HttpsServer> server_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<RecordingShell> shell_;
    // A fresh context per test: no flag or setting passes from one test to the next.
    std::unique_ptr<AppContext> context_;
};

// Prepares what is slow to make and can be shared. A skip or a failure here keeps the test
// functions from running, so they may rely on server_ and ca_ being set.
void TestVersionCheck::initTestCase() {
    if (!QSslSocket::supportsSsl())
        QSKIP("This Qt has no TLS backend");
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("openssl is needed to make the test server's certificate");
    // A self-signed certificate for 127.0.0.1, made fresh so that it never expires in the tree.
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    // -nodes leaves the key unencrypted, since it is read below without a passphrase, and the key
    // type must match QSsl::Ec there. The subjectAltName entry ties the certificate to the address
    // the tests connect to.
    p.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj",
                      "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    ca_ = QSslCertificate::fromPath(dir_.filePath("cert.pem"), QSsl::Pem);
    QCOMPARE(ca_.size(), 1);
    QFile keyFile(dir_.filePath("key.pem"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(keyFile.readAll(), QSsl::Ec);
    QVERIFY(!key.isNull());
    server_ = std::make_unique<HttpsServer>();
    server_->certificate = ca_.first();
    server_->key = key;
    // No port is given, so the system picks a free one. Tests must ask serverPort() for it and not
    // assume a number.
    QVERIFY(server_->listen(QHostAddress::LocalHost));
}

// Runs before each test function and again before each data row, so a row does not see the
// requests or boxes of the row before.
void TestVersionCheck::init() {
    server_->status = 200;
    server_->body = "3.4.0.0";
    server_->silent = false;
    server_->hold = false;
    server_->requests.clear();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    shell_ = std::make_unique<RecordingShell>();
    context_ = std::make_unique<AppContext>();
    // The context receives plain pointers; the fixture keeps ownership and a test reads the
    // recordings through its own members.
    context_->setDialogs(dialogs_.get());
    context_->setShell(shell_.get());
}

// Also runs after a failed check has left the test early, so overrides are removed here and not
// only at the end of a test.
void TestVersionCheck::cleanup() {
    qunsetenv("LUMAPORT_UPDATE_HOST");
    qunsetenv("LUMAPORT_UPDATE_PORT");
    qunsetenv("LUMAPORT_UPDATE_CA");
    // Answers any socket a test left held, so that no old connection reaches into the next test.
    server_->release();
    shell_.reset();
    dialogs_.reset();
    context_.reset();
}

// Builds the program's own options for the local server. Without trusted the self-signed
// certificate is not handed over and the handshake must fail; timeoutMs limits how long an
// unanswered request may last.
UpdateCheckOptions TestVersionCheck::localOptions(bool trusted, int timeoutMs) const {
    UpdateServer s;
    s.host = kLocalHost;
    s.port = server_->serverPort();
    if (trusted)
        s.extraCaCertificates = ca_;
    s.transferTimeoutMs = timeoutMs;
    return lumaportUpdateOptions(s); // the addresses on that server
}

void TestVersionCheck::testIsNewerVersion_data() {
    QTest::addColumn<QString>("fetched");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("expected"); // 1 newer, 0 not newer, -1 cannot tell

    QTest::newRow("3.4.0.0 is newer than 3.3.0.0") << "3.4.0.0"
                                                   << "3.3.0.0" << 1;
    QTest::newRow("same version") << "3.3.0.0"
                                  << "3.3.0.0" << 0;
    QTest::newRow("3.2.10.0 is older") << "3.2.10.0"
                                       << "3.3.0.0" << 0;
    // The third part counts one hundredth of the second: 3.3.100 weighs 3 * 100 + 100 = 400, the
    // same as 4 * 100 for 3.4.0, so it is not newer. The next row weighs 401 and is.
    QTest::newRow("3.3.100.0 weighs as 3.4.0.0") << "3.3.100.0"
                                                 << "3.4.0.0" << 0;
    QTest::newRow("3.3.101.0 weighs above 3.4.0.0") << "3.3.101.0"
                                                    << "3.4.0.0" << 1;
    QTest::newRow("older than 3.4.0.0") << "3.3.0.0"
                                        << "3.4.0.0" << 0;
    // "Cannot tell" and "not newer" are different results: "3.4" has a dot but too few parts and
    // gives no answer, while text without any dot is simply not newer. testAnswers shows the
    // effect, no box for the first and "latest version" for the second.
    QTest::newRow("two parts cannot be told") << "3.4"
                                              << "3.3.0.0" << -1;
    QTest::newRow("no dot is not newer") << "garbage"
                                         << "3.3.0.0" << 0;
    QTest::newRow("empty is not newer") << ""
                                        << "3.3.0.0" << 0;
    QTest::newRow("letters cannot be told") << "x.y.z.w"
                                            << "3.3.0.0" << -1;
    QTest::newRow("current without dot") << "3.4.0.0"
                                         << "3" << 0;
    QTest::newRow("five parts shift the current version") << "3.4.0.0.1"
                                                          << "3.3.0.0" << 1;
    // The comparison does not clean its input: characters left inside a part make the whole
    // version unreadable. Blanks around an answer are removed before it gets here, as testAnswers
    // shows.
    QTest::newRow("untrimmed text cannot be told") << "3.4.0.0\r\nx"
                                                   << "3.3.0.0" << -1;
}

void TestVersionCheck::testIsNewerVersion() {
    QFETCH(QString, fetched);
    QFETCH(QString, current);
    QFETCH(int, expected);
    const std::optional<bool> r = UpdateCheck::compareVersions(fetched, current);
    // Maps the missing value to -1, so that one int column can hold the three results.
    QCOMPARE(r.has_value() ? int(*r) : -1, expected);
    // The plain bool form folds "cannot tell" into false; only a certain "newer" is true.
    QCOMPARE(UpdateCheck::isNewerVersion(fetched, current), expected == 1);
}

void TestVersionCheck::testCaptionParts() {
    qputenv("LUMAPORT_UPDATE_HOST", "updates.example.org"); // a build with an update server
    // Made without options, the check does not report failures. The program's own options, tested
    // below, switch that on.
    UpdateCheck check;
    QVERIFY(check.versionInfoPresent());
    QCOMPARE(check.productName() + u' ' + check.fileVersion(), QStringLiteral("Lumaport 3.3.0.0"));
    QVERIFY(!check.productDescription().isEmpty());
    QCOMPARE(check.options().reportFailures, false);
    QCOMPARE(check.reportsUpToDate(), true);
    // Called without a server, so the addresses come from the host set in the environment above.
    const UpdateCheckOptions lumaport = lumaportUpdateOptions();
    QCOMPARE(lumaport.reportFailures, true);
    QCOMPARE(lumaport.offerDownload, true);
    QCOMPARE(lumaport.versionFileUrl,
             QStringLiteral("https://updates.example.org/lumaport/lumaport.xml"));
    QCOMPARE(lumaport.downloadUrl, expectedDownloadAddress(QStringLiteral("updates.example.org")));
#ifndef Q_OS_WIN
    QVERIFY(!lumaport.downloadUrl.endsWith(QStringLiteral(".exe")));
#endif
    QCOMPARE(lumaport.siteName, QStringLiteral("updates.example.org"));
}

void TestVersionCheck::testRequestTarget_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("target");
    // The version file is not fetched by its own address. Its path goes as the pad parameter to a
    // script on the same host, which is asked for the version field alone.
    QTest::newRow("program's address")
        << "https://www.example.org/lumaport/lumaport.xml"
        << "/pad/getpad.php?pad=/lumaport/lumaport.xml&field=version";
    // A raw blank becomes %20, and a %20 already there stays as it is instead of turning into
    // %2520.
    QTest::newRow("blank escaped once")
        << "https://www.example.org/my files/a%20b.xml"
        << "/pad/getpad.php?pad=/my%20files/a%20b.xml&field=version";
    QTest::newRow("query of the address dropped") << "https://www.example.org/x.xml?lang=en"
                                                  << "/pad/getpad.php?pad=/x.xml&field=version";
}

void TestVersionCheck::testRequestTarget() {
    QFETCH(QString, url);
    QFETCH(QString, target);
    QCOMPARE(VersionDownload::requestTarget(url), target);
}

void TestVersionCheck::testServerFromEnvironment() {
    qputenv("LUMAPORT_UPDATE_HOST", "127.0.0.1");
    qputenv("LUMAPORT_UPDATE_PORT", "8443");
    qputenv("LUMAPORT_UPDATE_CA", dir_.filePath("cert.pem").toUtf8());
    // The environment is read at each call: this call sees the three overrides, and the one after
    // they are removed sees the build's values.
    const UpdateServer s = UpdateServer::fromBuildAndEnvironment();
    qunsetenv("LUMAPORT_UPDATE_HOST");
    qunsetenv("LUMAPORT_UPDATE_PORT");
    qunsetenv("LUMAPORT_UPDATE_CA");
    QCOMPARE(s.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(s.port, quint16(8443));
    QCOMPARE(s.extraCaCertificates, ca_);
    const UpdateServer build = UpdateServer::fromBuildAndEnvironment();
    // Here LUMAPORT_UPDATE_HOST is the build's macro, not the environment variable of the same
    // name used above.
    QCOMPARE(build.host, QStringLiteral(LUMAPORT_UPDATE_HOST));
    QCOMPARE(build.port, quint16(443));
    QVERIFY(build.extraCaCertificates.isEmpty());
}

void TestVersionCheck::testAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // True stands for a check from the menu, which also reports "up to date"; false for one at
    // start-up, which keeps quiet about it.
    QTest::addColumn<bool>("noUpdatesDlg");
    QTest::addColumn<QString>("text"); // expected box text; empty: no box
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");

    const QString newer = QStringLiteral("There is a new version 3.4.0.0 of this program") + kCRLF +
                          QStringLiteral("available at ") + kLocalHost + kCRLF +
                          QStringLiteral("Do you want to download it now?");
    const QString latest =
        QStringLiteral("You already have the latest version 3.3.0.0 of this program");
    // The address in the text is that of the version file, without the port and without the script
    // that is really asked.
    const QString failed = QStringLiteral("Could not download file version information from: ") +
                           kCRLF + QStringLiteral("https://") + kLocalHost +
                           QStringLiteral("/lumaport/lumaport.xml");
    const int q = int(MsgIcon::Question), e = int(MsgIcon::Error);

    QTest::newRow("newer, menu") << 200 << QByteArray("3.4.0.0") << true << newer << q
                                 << (MsgYes | MsgNo);
    QTest::newRow("newer, start-up")
        << 200 << QByteArray("3.4.0.0") << false << newer << q << (MsgYes | MsgNo);
    QTest::newRow("newer, blanks and line break trimmed")
        << 200 << QByteArray(" 3.4.0.0\r\n") << false << newer << q << (MsgYes | MsgNo);
    // The "latest version" box has the question icon too, although it offers only OK.
    QTest::newRow("same, menu") << 200 << QByteArray("3.3.0.0") << true << latest << q
                                << int(MsgOk);
    QTest::newRow("same, start-up is silent")
        << 200 << QByteArray("3.3.0.0") << false << QString() << 0 << 0;
    QTest::newRow("older, menu") << 200 << QByteArray("3.2.10.0") << true << latest << q
                                 << int(MsgOk);
    QTest::newRow("text without dot, menu")
        << 200 << QByteArray("garbage") << true << latest << q << int(MsgOk);
    QTest::newRow("text without dot, start-up")
        << 200 << QByteArray("garbage") << false << QString() << 0 << 0;
    // A version that cannot be compared ends without a box even from the menu: it is neither an
    // update nor proof of being up to date.
    QTest::newRow("two parts end silently")
        << 200 << QByteArray("3.4") << true << QString() << 0 << 0;
    QTest::newRow("letters end silently")
        << 200 << QByteArray("a.b.c.d") << true << QString() << 0 << 0;
    // An empty answer counts as a failed download, and failures are reported at start-up as well.
    // The blank answer in the next row is trimmed to empty and ends the same way.
    QTest::newRow("empty answer, start-up")
        << 200 << QByteArray() << false << failed << e << int(MsgOk);
    QTest::newRow("blank answer, menu")
        << 200 << QByteArray(" \r\n") << true << failed << e << int(MsgOk);
    // The body has a dot, so judged as a version it would end silently like "3.4". The error box
    // shows that the status code decides first.
    QTest::newRow("error page is a failure")
        << 404 << QByteArray("Not found.") << true << failed << e << int(MsgOk);
}

void TestVersionCheck::testAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, noUpdatesDlg);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    server_->status = status;
    server_->body = body;
    UpdateCheck check(localOptions());
    // The prompt turns the results of the check into boxes and opened addresses. It is declared
    // after the check, so it is destroyed before it.
    UpdatePrompt prompt(check, *context_);
    // The button for rows that ask a question. "No" must leave the shell unused, which the last
    // line of the test checks.
    dialogs_->pushButton(MsgNo);
    check.checkForUpdates(noUpdatesDlg ? UpToDateReport::Shown : UpToDateReport::Silent);
    // Returns when the check is over, and lets the server on this same thread answer meanwhile.
    // The recordings are complete only after it.
    check.waitForCheck();
    QCOMPARE(server_->requests.size(), 1);
    if (text.isEmpty()) {
        QCOMPARE(dialogs_->requests.size(), 0);
    } else {
        QCOMPARE(dialogs_->requests.size(), 1);
        const DialogRequest& r = dialogs_->requests.first();
        QCOMPARE(r.kind, QStringLiteral("message"));
        QCOMPARE(r.text, text);
        QCOMPARE(int(r.icon), icon);
        QCOMPARE(r.buttons, buttons);
        QCOMPARE(r.caption, icon == int(MsgIcon::Error) ? QStringLiteral("Error!")
                                                        : QStringLiteral("Lumaport"));
    }
    QVERIFY(shell_->calls.isEmpty()); // "No" or no question: nothing opened
}

void TestVersionCheck::testYesOpensDownloadAddress() {
    UpdateCheck check(localOptions());
    UpdatePrompt prompt(check, *context_);
    dialogs_->pushButton(MsgYes);
    check.checkForUpdates();
    check.waitForCheck();
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(shell_->calls.size(), 1);
    QCOMPARE(shell_->calls.first().kind, QStringLiteral("open"));
    // The opened address is that of the download, not the version file that was asked.
    QCOMPARE(shell_->calls.first().target, expectedDownloadAddress(kLocalHost));
}

void TestVersionCheck::testRequestOnTheWire() {
    server_->body = "3.3.0.0";
    UpdateCheck check(localOptions());
    UpdatePrompt prompt(check, *context_);
    check.checkForUpdates();
    check.waitForCheck();
    QCOMPARE(server_->requests.size(), 1);
    // Splitting at \n leaves \r at the line ends, which is why the header lines looked for below
    // include it while the first line is trimmed.
    const QList<QByteArray> lines = server_->requests.first().split('\n');
    QCOMPARE(lines.first().trimmed(),
             QByteArray("GET /pad/getpad.php?pad=/lumaport/lumaport.xml&field=version HTTP/1.1"));
    QVERIFY2(lines.contains("User-Agent: CheckUpdates/1.0\r"), server_->requests.first());
    // The Host header carries the port because the local server is not on the standard HTTPS port
    // 443.
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server_->serverPort()) + '\r';
    QVERIFY2(lines.contains(host), server_->requests.first());
}

void TestVersionCheck::testUntrustedCertificateFails() {
    UpdateCheck check(localOptions(/*trusted=*/false));
    UpdatePrompt prompt(check, *context_);
    // Silent only hides "up to date"; a refused certificate is still reported.
    check.checkForUpdates(UpToDateReport::Silent);
    check.waitForCheck();
    QVERIFY(server_->requests.isEmpty()); // the handshake was refused before any request
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests.first().icon, MsgIcon::Error);
    QVERIFY(dialogs_->requests.first().text.startsWith(
        QStringLiteral("Could not download file version information from: ")));
}

void TestVersionCheck::testNoServerReportsFailure() {
    // A port on which nobody listens: the connection is refused.
    QTcpServer probe;
    // Listening for a moment makes the system hand out a free port, and closing it leaves a port
    // where a connection is refused.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    UpdateCheck check(localOptions());
    UpdatePrompt prompt(check, *context_);
    // Changes only where the check connects. The addresses in its options stay as they were, so
    // the box still names the same version file.
    UpdateServer s = check.server();
    s.port = port;
    check.setServer(s);
    check.checkForUpdates(UpToDateReport::Silent); // start-up: failures are still reported
    check.waitForCheck();
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests.first().text,
             QStringLiteral("Could not download file version information from: ") + kCRLF +
                 check.options().versionFileUrl);
    QCOMPARE(dialogs_->requests.first().icon, MsgIcon::Error);
    QCOMPARE(dialogs_->requests.first().buttons, int(MsgOk));

    // Without reportFailures the failure passes silently.
    UpdateCheckOptions quiet = check.options();
    quiet.reportFailures = false;
    UpdateCheck quietCheck(quiet);
    UpdatePrompt quietPrompt(quietCheck, *context_);
    quietCheck.checkForUpdates();
    quietCheck.waitForCheck();
    // Still the one box from the first check.
    QCOMPARE(dialogs_->requests.size(), 1);
}

void TestVersionCheck::testSilentServerEndsAsFailure() {
    // A server that takes the request and never answers must not keep the check (and the
    // program's exit, which waits for it) forever.
    server_->silent = true;
    // Two seconds instead of the usual thirty, since this test has to sit through the whole
    // timeout.
    UpdateCheck check(localOptions(true, 2000));
    UpdatePrompt prompt(check, *context_);
    check.checkForUpdates();
    check.waitForCheck();
    // The request did arrive, so the failure comes from the missing answer and not from the
    // connection.
    QCOMPARE(server_->requests.size(), 1);
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests.first().icon, MsgIcon::Error);
}

void TestVersionCheck::testSecondCheckWaitsForFirst() {
    server_->body = "3.3.0.0";
    server_->hold = true;
    UpdateCheck check(localOptions());
    UpdatePrompt prompt(check, *context_);
    // Arguments are: the check, whether the program was started with arguments, and whether the
    // user wants checks. It returns whether a check was started.
    QVERIFY(startupUpdateCheck(check, false, true));
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests.size(), 1,
                              kNetworkWaitMs); // the first check waits for its answer
    QVERIFY(check.isChecking());

    // The menu command while the start-up check runs: the answer of the running check is
    // shown with the menu's setting, inside the wait, before the second check starts.
    QTimer::singleShot(0, server_.get(), [this] { server_->release(); });
    menuUpdateCheck(check);
    // The first check began silently and its answer means "up to date", so this box appears only
    // because the menu command switched the report on before the answer came.
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests.first().text,
             QStringLiteral("You already have the latest version 3.3.0.0 of this program"));
    check.waitForCheck();
    // One request and one box for each of the two checks. The second was answered at once because
    // release() had cleared hold.
    QCOMPARE(server_->requests.size(), 2);
    QCOMPARE(dialogs_->requests.size(), 2);
    QCOMPARE(dialogs_->requests.last().text, dialogs_->requests.first().text);
}

void TestVersionCheck::testStartupRule_data() {
    QTest::addColumn<bool>("hasArguments");
    QTest::addColumn<bool>("checkupdates");
    QTest::addColumn<bool>("started");
    // A check starts only when both conditions hold: no arguments, and the setting is on.
    QTest::newRow("no arguments, wanted") << false << true << true;
    QTest::newRow("an argument suppresses it") << true << true << false;
    QTest::newRow("not wanted") << false << false << false;
    QTest::newRow("neither") << true << false << false;
}

void TestVersionCheck::testStartupRule() {
    QFETCH(bool, hasArguments);
    QFETCH(bool, checkupdates);
    QFETCH(bool, started);
    server_->body = "3.3.0.0";
    {
        UpdateCheck check(localOptions());
        UpdatePrompt prompt(check, *context_);
        QCOMPARE(startupUpdateCheck(check, hasArguments, checkupdates), started);
        if (started)
            QCOMPARE(check.reportsUpToDate(), false);
        // The destructor waits for a running check.
    }
    // Counted after the block, when the destructor has waited for the check and the request must
    // have arrived.
    QCOMPARE(server_->requests.size(), started ? 1 : 0);
    QVERIFY(dialogs_->requests.isEmpty()); // up to date at start-up: silent
}

void TestVersionCheck::testNoServerNoStartupCheck() {
    UpdateCheck check(localOptions());
    UpdatePrompt prompt(check, *context_);
    UpdateServer s = check.server();
    // An empty host means there is nobody to ask, so neither the start-up rule nor the menu may
    // start a check.
    s.host.clear();
    check.setServer(s);
    QSignalSpy started(&check, &UpdateCheck::checkStarted);
    QVERIFY(!startupUpdateCheck(check, false, true));
    QCOMPARE(started.size(), 0);
    QVERIFY(dialogs_->requests.isEmpty());
    // Asked for from the menu: one box that says there is no server, no download error.
    menuUpdateCheck(check);
    check.waitForCheck();
    // The box came without a check: no start was signalled and the server, which is running, saw
    // nothing.
    QCOMPARE(started.size(), 0);
    QVERIFY(server_->requests.isEmpty());
    QCOMPARE(dialogs_->requests.size(), 1);
    const DialogRequest& r = dialogs_->requests.first();
    QCOMPARE(r.caption, QStringLiteral("Lumaport"));
    QCOMPARE(r.text, QStringLiteral("This build of Lumaport has no update server, so it cannot "
                                    "check for a newer version.\r\nUpdates come from where you "
                                    "got the program, for example your distribution's package "
                                    "manager."));
    // Information, not Error: nothing failed, the build just has no server.
    QCOMPARE(r.icon, MsgIcon::Information);
    QCOMPARE(r.buttons, int(MsgOk));
    QVERIFY(shell_->calls.isEmpty());
}

void TestVersionCheck::testBuildWithoutStartupCheck() {
    // A distribution's build (LUMAPORT_UPDATE_CHECK=OFF) has a server but never asks at start;
    // the menu command still asks it.
    server_->body = "3.3.0.0";
    UpdateCheck check(localOptions());
    UpdatePrompt prompt(check, *context_);
    UpdateServer s = check.server();
    // Affects only the start-up rule. The host stays set, so the menu command below runs a normal
    // check.
    s.checkAtStart = false;
    check.setServer(s);
    QVERIFY(!startupUpdateCheck(check, false, true));
    QVERIFY(!check.isChecking());
    menuUpdateCheck(check);
    check.waitForCheck();
    QCOMPARE(server_->requests.size(), 1);
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests.first().text,
             QStringLiteral("You already have the latest version 3.3.0.0 of this program"));
}

void TestVersionCheck::testVersionFetchedSeesAnswer() {
    // The blanks around the version test that the callback gets the trimmed text.
    server_->body = "\t3.3.0.0 \n";
    QString seenVersion, seenUrl;
    UpdateCheck* seenSender = nullptr;
    UpdateCheckOptions options = localOptions();
    // The lambda writes to locals by reference. They are declared before the check, so they
    // outlive it.
    options.onVersionFetched = [&](UpdateCheck* sender, const QString& version,
                                   const QString& url) {
        seenSender = sender;
        seenVersion = version;
        seenUrl = url;
    };
    UpdateCheck check(options);
    UpdatePrompt prompt(check, *context_);
    menuUpdateCheck(check);
    check.waitForCheck();
    QCOMPARE(seenSender, &check);
    QCOMPARE(seenVersion, QStringLiteral("3.3.0.0"));
    // The callback receives the download address, not the address of the version file.
    QCOMPARE(seenUrl, check.options().downloadUrl);
    // The callback comes in addition to the prompt; the box is still shown.
    QCOMPARE(dialogs_->requests.size(), 1);
}

void TestVersionCheck::testCertificateForAnotherHostFails() {
    // The test certificate names 127.0.0.1 only: a trusted certificate of another host is
    // refused as well.
    UpdateCheck check(localOptions());
    UpdatePrompt prompt(check, *context_);
    UpdateServer s = check.server();
    // Another name for the same machine, and the certificate is still trusted, so the mismatch of
    // the name alone must make the check fail.
    s.host = QStringLiteral("localhost");
    check.setServer(s);
    check.checkForUpdates();
    check.waitForCheck();
    QVERIFY(server_->requests.isEmpty());
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests.first().icon, MsgIcon::Error);
}

namespace {
// The main window's update check goes to the local server through the program's overrides.
void pointProgramAt(quint16 port, const QString& ca) {
    // These tests are about the start-up check: nothing may switch it off for the suite.
    qunsetenv("LUMAPORT_SKIP_STARTUP_UPDATE_CHECK");
    // Call this before the window is made. cleanup() removes these three variables after the test.
    qputenv("LUMAPORT_UPDATE_HOST", "127.0.0.1");
    qputenv("LUMAPORT_UPDATE_PORT", QByteArray::number(port));
    qputenv("LUMAPORT_UPDATE_CA", ca.toUtf8());
}

// The user's settings as registry export text, with the one value the start-up rule depends on.
// The digit completes the eight of a dword: 00000001 for on, 00000000 for off.
QString storeWithCheckupdates(bool on) {
    return QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\n"
                          "\"checkupdates\"=dword:0000000%1\n")
        .arg(on ? 1 : 0);
}
} // namespace

void TestVersionCheck::testMainWindowCaptionAndSetup() {
    TestStore store;
    qputenv("LUMAPORT_UPDATE_HOST", "updates.example.org"); // a build with an update server
    MainWindow w(*context_);
    // The check exists as soon as the window is constructed, before it is shown, so tests can
    // attach spies to it in time.
    QVERIFY(w.updateCheck());
    QCOMPARE(w.windowTitle(), QStringLiteral("Lumaport 3.3.0.0"));
    QCOMPARE(w.versionText(), QStringLiteral("3.3.0.0"));
    const UpdateCheckOptions& options = w.updateCheck()->options();
    QCOMPARE(options.versionFileUrl,
             QStringLiteral("https://updates.example.org/lumaport/lumaport.xml"));
    QCOMPARE(options.downloadUrl, expectedDownloadAddress(QStringLiteral("updates.example.org")));
    QCOMPARE(options.siteName, QStringLiteral("updates.example.org"));
    QVERIFY(options.reportFailures);
    QVERIFY(options.offerDownload);
    QVERIFY(!options.onVersionFetched);
    // The window owns the boxes of its prompt; later tests see this as the owned flag of a
    // request.
    QCOMPARE(w.updatePrompt()->owner(), &w);
    // That server, on the HTTPS port.
    QCOMPARE(w.updateCheck()->server().host, QStringLiteral("updates.example.org"));
    QCOMPARE(w.updateCheck()->server().port, quint16(443));
}

void TestVersionCheck::testMainWindowStartupCheck_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("checkupdates");
    QTest::addColumn<bool>("started");
    QTest::newRow("no arguments, wanted") << QStringList() << true << true;
    QTest::newRow("not wanted") << QStringList() << false << false;
    // Any argument suppresses the check, even the name of a file that does not exist.
    QTest::newRow("an argument naming nothing")
        << QStringList{"no-such-file.heic"} << true << false;
    QTest::newRow("automation switch") << QStringList{"/AUTOMATE"} << true << false;
}

void TestVersionCheck::testMainWindowStartupCheck() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, checkupdates);
    QFETCH(bool, started);
    TestStore store;
    store.writeUser(storeWithCheckupdates(checkupdates));
    pointProgramAt(server_->serverPort(), dir_.filePath("cert.pem"));
    server_->body = "3.4.0.0";
    // Used by the row that starts a check, where a newer version leads to the download question.
    dialogs_->pushButton(MsgYes);

    MainWindow w(*context_, arguments);
    int exitCode = -1;
    w.setTerminateHandler([&](int code) { exitCode = code; });
    // Attached before show(), because the start-up check is started by the steps that the first
    // show defers.
    QSignalSpy startedSpy(w.updateCheck(), &UpdateCheck::checkStarted);
    QSignalSpy finishedSpy(w.updateCheck(), &UpdateCheck::checkFinished);
    w.show();
    // The first show's deferred steps run before a step posted after them.
    bool deferredDone = false;
    QTimer::singleShot(0, &w, [&] { deferredDone = true; });
    QTRY_VERIFY_WITH_TIMEOUT(deferredDone, kNetworkWaitMs);
    QCOMPARE(startedSpy.size(), started ? 1 : 0);
    if (!started) {
        // Still the initial value. Starting a check at start-up would have set it to false, so the
        // rule stopped before touching the check.
        QVERIFY(w.updateCheck()->reportsUpToDate()); // never set up for a start-up check
        QVERIFY(!w.updateCheck()->isChecking());
        QVERIFY(dialogs_->requests.isEmpty());
        // The automation row may already have ended the window by itself, in which case close()
        // need not succeed.
        QVERIFY(w.close() || w.terminatedByAutomation());
        // Looked at after the close, so a request sent late would be noticed too.
        QVERIFY(server_->requests.isEmpty());
        return;
    }
    QVERIFY(!w.updateCheck()->reportsUpToDate()); // silent when up to date
    // Waits for the end of the check by its signal, with the event loop running, so that the
    // window works as it does in the program.
    QTRY_COMPARE_WITH_TIMEOUT(finishedSpy.size(), 1, kNetworkWaitMs);
    QCOMPARE(server_->requests.size(), 1);
    QCOMPARE(dialogs_->requests.size(), 1);
    const DialogRequest& r = dialogs_->requests.first();
    QCOMPARE(r.text, QStringLiteral("There is a new version 3.4.0.0 of this program\r\n"
                                    "available at 127.0.0.1\r\n"
                                    "Do you want to download it now?"));
    QCOMPARE(r.buttons, MsgYes | MsgNo);
    QVERIFY(r.owned);
    QCOMPARE(shell_->calls.size(), 1);
    QCOMPARE(shell_->calls.first().kind, QStringLiteral("open"));
    QCOMPARE(shell_->calls.first().target, expectedDownloadAddress(kLocalHost));
    QVERIFY(w.close());
}

void TestVersionCheck::testMainWindowMenuCommand() {
    TestStore store;
    // With the start-up check off, the counts below belong to the menu command alone.
    store.writeUser(storeWithCheckupdates(false));
    pointProgramAt(server_->serverPort(), dir_.filePath("cert.pem"));
    server_->body = "3.3.0.0";
    MainWindow w(*context_);
    w.show();
    QCOMPARE(child<QAction>(&w, "checkUpdatesAction")->text(),
             QStringLiteral("Check for updates..."));
    QSignalSpy finishedSpy(w.updateCheck(), &UpdateCheck::checkFinished);
    child<QAction>(&w, "checkUpdatesAction")->trigger();
    // The menu command sets the report to shown, whatever the start-up setting is.
    QVERIFY(w.updateCheck()->reportsUpToDate());
    QTRY_COMPARE_WITH_TIMEOUT(finishedSpy.size(), 1, kNetworkWaitMs);
    QCOMPARE(dialogs_->requests.size(), 1);
    QCOMPARE(dialogs_->requests.first().text,
             QStringLiteral("You already have the latest version 3.3.0.0 of this program"));
    QCOMPARE(dialogs_->requests.first().icon, MsgIcon::Question);
    QCOMPARE(dialogs_->requests.first().buttons, int(MsgOk));

    // No connection: the menu command reports it.
    server_->close();
    child<QAction>(&w, "checkUpdatesAction")->trigger();
    // checkFinished is also sent when a check fails, which makes it a usable end signal here.
    QTRY_COMPARE_WITH_TIMEOUT(finishedSpy.size(), 2, kNetworkWaitMs);
    QCOMPARE(dialogs_->requests.size(), 2);
    QCOMPARE(dialogs_->requests.last().text,
             QStringLiteral("Could not download file version information from: \r\n"
                            "https://127.0.0.1/lumaport/lumaport.xml"));
    // The server is shared by all tests and must listen again for the next one. The old port is
    // tried first; if it is taken, any free one will do, since tests read the port anew.
    QVERIFY(server_->listen(QHostAddress::LocalHost, server_->serverPort()) ||
            server_->listen(QHostAddress::LocalHost));
    QVERIFY(w.close());
}

// Call before making the window. The store belongs to the caller and must live as long as the
// window does. The held answer is "up to date", so its release brings no box.
void TestVersionCheck::holdStartupAnswer(TestStore& store) {
    store.writeUser(storeWithCheckupdates(true));
    pointProgramAt(server_->serverPort(), dir_.filePath("cert.pem"));
    server_->body = "3.3.0.0";
    server_->hold = true;
}

void TestVersionCheck::testMainWindowCloseWaitsForCheck() {
    TestStore store;
    holdStartupAnswer(store);
    MainWindow w(*context_);
    w.show();
    // Once the request has arrived, the check is known to be running and its answer to be held, so
    // the close below really meets a busy check.
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests.size(), 1, kNetworkWaitMs);
    QVERIFY(w.updateCheck()->isChecking());
    // Closing while the start-up check waits for its answer: the close waits for it and the
    // window's other parts keep working meanwhile.
    QTimer::singleShot(0, server_.get(), [this] { server_->release(); });
    QVERIFY(w.close());
    // Closing gives up the check, so updateCheck() is null from here on and must not be followed.
    QVERIFY(!w.updateCheck());
    QVERIFY(dialogs_->requests.isEmpty()); // up to date at start-up: silent
}

void TestVersionCheck::testMainWindowCloseHidesAtOnce() {
    // A server that does not answer holds the close until the answer comes: the window is off
    // the screen from the start of the close (it stayed up, ignoring input, for up to 28 s).
    TestStore store;
    holdStartupAnswer(store);
    MainWindow w(*context_);
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests.size(), 1, kNetworkWaitMs);
    // Starts as true, so the test also fails if the timer never runs during the close.
    bool visibleDuringWait = true;
    // The delay lets close() begin its wait first. The window's state is read before the release,
    // while the answer is still missing.
    QTimer::singleShot(50, server_.get(), [&] {
        visibleDuringWait = w.isVisible();
        server_->release();
    });
    QVERIFY(w.close());
    QVERIFY(!visibleDuringWait);
    QVERIFY(!w.updateCheck());
}

void TestVersionCheck::testMainWindowWithoutUpdateServer() {
    // The default build has no update server: no check and no box at start, and the Help menu's
    // command answers with one box that says so.
    TestStore store; // no host, as in the default build
    store.writeUser(storeWithCheckupdates(true));
    // With this variable set, the absence of a check would prove nothing about the missing server.
    qunsetenv("LUMAPORT_SKIP_STARTUP_UPDATE_CHECK");
    MainWindow w(*context_);
    // The window has an UpdateCheck even without a server; only starting one is ruled out.
    QSignalSpy startedSpy(w.updateCheck(), &UpdateCheck::checkStarted);
    w.show();
    bool deferredDone = false;
    QTimer::singleShot(0, &w, [&] { deferredDone = true; });
    QTRY_VERIFY_WITH_TIMEOUT(deferredDone, kNetworkWaitMs);
    QCOMPARE(startedSpy.size(), 0);
    QVERIFY(dialogs_->requests.isEmpty());
    child<QAction>(&w, "checkUpdatesAction")->trigger();
    // No waiting is needed: the command shows its box before trigger() returns.
    QCOMPARE(startedSpy.size(), 0);
    QCOMPARE(dialogs_->requests.size(), 1);
    QVERIFY(dialogs_->requests.first().text.startsWith(
        QStringLiteral("This build of Lumaport has no update server")));
    QCOMPARE(dialogs_->requests.first().icon, MsgIcon::Information);
    // The box belongs to the window, like the other boxes of the check.
    QVERIFY(dialogs_->requests.first().owned);
    QVERIFY(server_->requests.isEmpty());
    QVERIFY(w.close());
}

// The window tests need a full application object, which this macro creates before it runs the
// tests.
QTEST_MAIN(TestVersionCheck)
#include "tst_update_check.moc"
