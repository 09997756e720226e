// The update check: asks the maker's web server for the newest version number, compares it with
// the program's own version and offers the download. Also the program's version information.
//
// Threads: UpdateCheck lives on the UI thread and every member of it runs there. A check runs
// on its own VersionDownload thread, which touches only its own fields until it hands the result
// to the UI thread (reportResult, a blocking call) and waits for it. Waiting for a check
// (checkForUpdates, waitForCheck, the destructor) keeps the UI thread's event loop running, so
// that hand-over can never deadlock.
#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <functional>
#include <optional>

class QWidget;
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

class VersionDownload;

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(QObject* owner = nullptr);
    ~UpdateCheck() override;

    // Settings of the component (the main window sets them, see setUpForLumaport).
    QString versionFileUrl;
    QString siteName;
    QString downloadUrl;
    bool reportFailures = false;
    bool offerDownload = true;
    bool reportUpToDate = true;
    UpdateUrlHandler onVersionFetched;
    // Owner of the message boxes; may stay null.
    QWidget* dialogOwner = nullptr;

    const QString& fileVersion() const { return fileVersion_; }
    const QString& productName() const { return productName_; }
    const QString& productDescription() const { return productDescription_; }
    bool versionInfoPresent() const { return versionInfoPresent_; }

    // The main window's values: the addresses on the update server (the one of server()),
    // failures reported.
    void setUpForLumaport();

    // The server the next check asks (the build's one unless a test changed it).
    void setServer(const UpdateServer& server) { server_ = server; }
    const UpdateServer& server() const { return server_; }

    bool readVersionInfo();
    // Waits for a running check (its result is still shown), then starts a new one.
    void checkForUpdates();
    // Waits until the current check, if any, has ended and reported.
    void waitForCheck();
    bool isChecking() const;

    void versionReceived(const QString& text);

    // True when fetched is a higher version than current. The four parts are weighted
    // (x 1000000, 10000, 100, 1), so a part of 100 or more spills into the next one.
    // Nothing (no answer) when the texts do not give eight decimal parts together.
    static std::optional<bool> compareVersions(const QString& fetched, const QString& current);
    // compareVersions with "cannot tell" as false.
    static bool isNewerVersion(const QString& fetched, const QString& current);

signals:
    // A check has started (from the menu or at start-up).
    void checkStarted();
    // A check has ended; its result has been reported.
    void checkFinished();

private:
    QString fileVersion_ = QStringLiteral("0.0.0.0");
    QString productName_ = QStringLiteral("Unknown");
    QString productDescription_ = QStringLiteral("Unknown");
    bool versionInfoPresent_ = false;
    UpdateServer server_;
    VersionDownload* thread_ = nullptr;
};

// One check. Created by UpdateCheck::checkForUpdates, freed by the next check or the
// component's destructor.
class VersionDownload : public QThread {
    Q_OBJECT
public:
    VersionDownload(UpdateCheck* component, bool reportFailures, const QString& url,
                    const UpdateServer& server);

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
    const bool reportFailures_;
    const UpdateServer server_;
    QString text_;
    bool failed_ = false;
};

// The start-up check of the main window's first show: only when the user wants it, the
// program was started without any argument, an update server is set (an empty
// LUMAPORT_UPDATE_HOST, in the build or the environment, means none) and the build checks at
// start; silent when the program is up to date.
// Returns whether a check was started.
bool startupUpdateCheck(UpdateCheck& check, bool hasArguments, bool checkupdates);
// "Check for updates..." of the "Help" menu: always answers, also when up to date; without an
// update server, with one box that says so (noUpdateServerText).
void menuUpdateCheck(UpdateCheck& check);
