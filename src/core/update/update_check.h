// SPDX-License-Identifier: GPL-3.0-or-later
// The update check: asks the maker's web server for the newest version number and compares it
// with the program's own version; what the user is to be told comes out as an UpdateAnswer,
// which the window turns into its boxes (ui/update_prompt.h). Also the program's version
// information.
//
// Threads: UpdateCheck lives on the UI thread and every member of it runs there. A check runs
// on its own VersionDownload thread, which touches only its own fields until it hands the result
// to the UI thread (reportResult, a blocking call, which emits answered there) and waits for it.
// Waiting for a check (checkForUpdates, waitForCheck, the destructor) keeps the UI thread's event
// loop running, so that hand-over can never deadlock.
#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <functional>
#include <optional>

class UpdateCheck;

// Called with the fetched version text and the download address before the comparison.
using UpdateUrlHandler = std::function<void(UpdateCheck* sender, const QString& currentVersion,
                                            const QString& downloadUrl)>;

// Where the version query goes. The program uses the build's server on port 443 with the
// system's trusted certificates; tests point it at a local server with a CA of their own
// (also through LUMAPORT_UPDATE_HOST, LUMAPORT_UPDATE_PORT and LUMAPORT_UPDATE_CA, a PEM file).
// An empty host means the build (or the run) has no update server.
struct UpdateServer {
    QString host;
    quint16 port = 443;
    QList<QSslCertificate> extraCaCertificates; // trusted in addition to the system's
    int transferTimeoutMs = 30000;              // a silent server ends the check as a failure
    // Whether the program may check at start; a distribution's build leaves that to its package
    // manager (LUMAPORT_UPDATE_CHECK=OFF) and keeps only the menu command.
    bool checkAtStart = true;

    static UpdateServer fromBuildAndEnvironment();
};

// The program's version information, compiled in from the build.
struct VersionInfo {
    QString fileVersion;
    QString productName;
    QString fileDescription;
};
VersionInfo buildVersionInfo();

// "https://<host>" + path.
QString makerServerAddress(const QString& host, const QString& path);
// The address "Yes" to a newer version opens: the installer on Windows; elsewhere the download
// page of the build settings, or the update server's page when the build names none.
QString downloadAddress(const QString& host);
// The Help menu's answer when there is no update server to ask.
QString noUpdateServerText();

// How the checks of one UpdateCheck are made and what they tell.
struct UpdateCheckOptions {
    UpdateServer server;
    QString versionFileUrl; // the address whose version the server is asked for
    QString siteName;       // named in the download question
    QString downloadUrl;    // what "Yes" to a newer version opens
    bool reportFailures = false;
    bool offerDownload = true;
    UpdateUrlHandler onVersionFetched;

    // The component's own: the server's root page, failures passed over silently.
    static UpdateCheckOptions forServer(const UpdateServer& server);
};
// The program's: the addresses on the server, failures reported.
UpdateCheckOptions
lumaportUpdateOptions(const UpdateServer& server = UpdateServer::fromBuildAndEnvironment());

// Whether a check that finds the program up to date says so (the menu) or not (the start).
enum class UpToDateReport { Shown, Silent };

// What a check has to tell the user.
struct UpdateAnswer {
    enum class Kind {
        UpToDate,     // also for an answer without a dot, which is no newer version
        NewerVersion, // version, siteName and downloadUrl are set
        Failed,       // nothing usable arrived from failedUrl
        NoServer,     // the build (or the run) has no update server to ask
    };
    Kind kind = Kind::UpToDate;
    QString version;
    QString siteName;
    QString downloadUrl;
    QString failedUrl;
};

class VersionDownload;

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(const UpdateCheckOptions& options =
                             UpdateCheckOptions::forServer(UpdateServer::fromBuildAndEnvironment()),
                         QObject* owner = nullptr);
    ~UpdateCheck() override;

    const UpdateCheckOptions& options() const { return options_; }
    // Whether the answer of the current check tells "up to date" (see checkForUpdates).
    bool reportsUpToDate() const { return reportUpToDate_ == UpToDateReport::Shown; }
    // True while the destructor waits for a last answer: its box has no owner any more.
    bool isEnding() const { return ending_; }

    const QString& fileVersion() const { return fileVersion_; }
    const QString& productName() const { return productName_; }
    const QString& productDescription() const { return productDescription_; }
    bool versionInfoPresent() const { return versionInfoPresent_; }

    // The server the next check asks (the options' one unless a test changed it).
    void setServer(const UpdateServer& server) { options_.server = server; }
    const UpdateServer& server() const { return options_.server; }

    bool readVersionInfo();
    // Waits for a running check (its answer is still given, already with upToDate), then
    // starts a new one.
    void checkForUpdates(UpToDateReport upToDate = UpToDateReport::Shown);
    // Waits until the current check, if any, has ended and reported.
    void waitForCheck();
    bool isChecking() const;

    // The fetched text of a check that got one, and the failure of one that did not.
    void versionReceived(const QString& text);
    void downloadFailed();
    // The answer of a build (or run) without an update server.
    void tellNoServer();

    // True when fetched is a higher version than current. The four parts are weighted
    // (x 1000000, 10000, 100, 1), so a part of 100 or more spills into the next one.
    // Nothing (no answer) when the texts do not give eight decimal parts together.
    static std::optional<bool> compareVersions(const QString& fetched, const QString& current);
    // compareVersions with "cannot tell" as false.
    static bool isNewerVersion(const QString& fetched, const QString& current);

signals:
    // A check has started (from the menu or at start-up).
    void checkStarted();
    // A check has ended; its answer has been given.
    void checkFinished();
    // Something to tell the user, on the UI thread; the check waits until the receivers return.
    void answered(const UpdateAnswer& answer);

private:
    UpdateCheckOptions options_;
    UpToDateReport reportUpToDate_ = UpToDateReport::Shown;
    bool ending_ = false;
    QString fileVersion_ = QStringLiteral("0.0.0.0");
    QString productName_ = QStringLiteral("Unknown");
    QString productDescription_ = QStringLiteral("Unknown");
    bool versionInfoPresent_ = false;
    VersionDownload* thread_ = nullptr;
};

// One check. Created by UpdateCheck::checkForUpdates, freed by the next check or the
// component's destructor.
class VersionDownload : public QThread {
    Q_OBJECT
public:
    VersionDownload(UpdateCheck* component, const QString& url, const UpdateServer& server);

    // 0 and the trimmed answer on success; -1 on failure (nothing usable arrived).
    int downloadVersionText(const QString& url, QString& text);
    // The path of an address, escaped the way it goes into the query (at most 2048 characters).
    static QString urlPath(const QString& url);
    // The request target sent to the server for the address.
    static QString requestTarget(const QString& url);

    bool failed() const { return failed_; }
    QString fetchedText() const { return text_; }

protected:
    void run() override;

private:
    void reportResult();

    UpdateCheck* component_;
    const QString url_;
    const UpdateServer server_;
    QString text_;
    bool failed_ = false;
};

// The start-up check of the main window's first show: only when the user wants it, the
// program was started without any argument, an update server is set (an empty
// LUMAPORT_UPDATE_HOST, in the build or the environment, means none) and the build checks at
// start; silent when the program is up to date. Returns whether a check was started.
bool startupUpdateCheck(UpdateCheck& check, bool hasArguments, bool checkupdates);
// "Check for updates..." of the "Help" menu: always answers, also when up to date; without an
// update server, with the answer that says so (noUpdateServerText).
void menuUpdateCheck(UpdateCheck& check);
