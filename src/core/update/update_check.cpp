// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/update/update_check.h"
#include "core/settings/texts.h"

#include "core/settings/settings.h"
#include "platform/blocking_call.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#ifndef LUMAPORT_DESCRIPTION
#define LUMAPORT_DESCRIPTION "Lumaport"
#endif
#ifndef LUMAPORT_STARTUP_UPDATE_CHECK
#define LUMAPORT_STARTUP_UPDATE_CHECK 1
#endif

namespace {

const QString kCRLF = QStringLiteral("\r\n");
constexpr int kMaxUrlPath = 2048;

// The desktop's proxy settings, as a browser on this machine would use them.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

} // namespace

UpdateServer UpdateServer::fromBuildAndEnvironment() {
    UpdateServer s;
    s.host = qEnvironmentVariable("LUMAPORT_UPDATE_HOST", QStringLiteral(LUMAPORT_UPDATE_HOST));
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("LUMAPORT_UPDATE_PORT", &ok);
    if (ok && port > 0 && port < 65536)
        s.port = quint16(port);
    const QString ca = qEnvironmentVariable("LUMAPORT_UPDATE_CA");
    if (!ca.isEmpty())
        s.extraCaCertificates = QSslCertificate::fromPath(ca, QSsl::Pem);
    s.checkAtStart = LUMAPORT_STARTUP_UPDATE_CHECK != 0;
    return s;
}

VersionInfo buildVersionInfo() {
    return {QStringLiteral(LUMAPORT_VERSION), QStringLiteral("Lumaport"),
            QStringLiteral(LUMAPORT_DESCRIPTION)};
}

QString makerServerAddress(const QString& host, const QString& path) {
    return QStringLiteral("https://") + host + path;
}

QString downloadAddress(const QString& host) {
#ifdef Q_OS_WIN
    return makerServerAddress(host, QStringLiteral("/downloads/lumaport.exe"));
#else
    const QString page = QStringLiteral(LUMAPORT_DOWNLOAD_PAGE);
    return page.isEmpty() ? makerServerAddress(host, QStringLiteral("/lumaport/")) : page;
#endif
}

QString noUpdateServerText() {
    return QCoreApplication::translate("UpdateCheck",
                                       "This build of Lumaport has no update server, so it cannot "
                                       "check for a newer version.") +
           kCRLF +
           QCoreApplication::translate("UpdateCheck",
                                       "Updates come from where you got the program, for example "
                                       "your distribution's package manager.");
}

// ---------------------------------------------------------------------------------------------

UpdateCheckOptions UpdateCheckOptions::forServer(const UpdateServer& server) {
    UpdateCheckOptions o;
    o.server = server;
    o.versionFileUrl = makerServerAddress(server.host, QStringLiteral("/"));
    o.siteName = server.host;
    return o;
}

UpdateCheckOptions lumaportUpdateOptions(const UpdateServer& server) {
    UpdateCheckOptions o = UpdateCheckOptions::forServer(server);
    o.versionFileUrl = makerServerAddress(server.host, QStringLiteral("/lumaport/lumaport.xml"));
    o.downloadUrl = downloadAddress(server.host);
    o.reportFailures = true;
    o.offerDownload = true;
    return o;
}

// ---------------------------------------------------------------------------------------------

UpdateCheck::UpdateCheck(const UpdateCheckOptions& options, QObject* owner)
    : QObject(owner), options_(options) {
    versionInfoPresent_ = readVersionInfo();
}

UpdateCheck::~UpdateCheck() {
    // The owner of the boxes may already be on its way out; a last answer goes without it.
    ending_ = true;
    if (thread_) {
        thread_->requestInterruption();
        waitForCheck();
        delete thread_;
        thread_ = nullptr;
    }
}

bool UpdateCheck::readVersionInfo() {
    const VersionInfo info = buildVersionInfo();
    if (info.fileVersion.isEmpty())
        return false;
    fileVersion_ = info.fileVersion;
    if (!info.productName.isEmpty())
        productName_ = info.productName;
    if (!info.fileDescription.isEmpty())
        productDescription_ = info.fileDescription;
    return true;
}

bool UpdateCheck::isChecking() const {
    return thread_ && !thread_->isFinished();
}

void UpdateCheck::waitForCheck() {
    if (!thread_)
        return;
    if (!thread_->isFinished()) {
        // The thread hands its result to this thread and blocks until it has been shown, so
        // this thread must keep serving events while it waits. User input stays out so that
        // no second check can start from inside the wait.
        QEventLoop loop;
        connect(thread_, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (!thread_->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    thread_->wait();
}

void UpdateCheck::checkForUpdates(UpToDateReport upToDate) {
    // Before the wait: a running check's answer is given with this check's choice.
    reportUpToDate_ = upToDate;
    if (thread_) {
        thread_->requestInterruption(); // the exchange itself is not interrupted
        waitForCheck();
        delete thread_;
        thread_ = nullptr;
    }
    thread_ = new VersionDownload(this, options_.versionFileUrl, options_.server);
    connect(thread_, &QThread::finished, this, &UpdateCheck::checkFinished);
    thread_->start();
    emit checkStarted();
}

void UpdateCheck::versionReceived(const QString& text) {
    if (!versionInfoPresent_)
        return;
    if (options_.onVersionFetched)
        options_.onVersionFetched(this, text, options_.downloadUrl);
    const std::optional<bool> newer = compareVersions(trimControls(text), fileVersion_);
    if (!newer)
        return; // an answer that is no version of ours: nothing to say
    UpdateAnswer answer;
    if (*newer) {
        if (!options_.offerDownload)
            return;
        answer.kind = UpdateAnswer::Kind::NewerVersion;
        answer.version = text;
        answer.siteName = options_.siteName;
        answer.downloadUrl = options_.downloadUrl;
    } else if (reportsUpToDate()) {
        answer.kind = UpdateAnswer::Kind::UpToDate;
    } else {
        return;
    }
    emit answered(answer);
}

void UpdateCheck::downloadFailed() {
    if (!options_.reportFailures)
        return;
    UpdateAnswer answer;
    answer.kind = UpdateAnswer::Kind::Failed;
    answer.failedUrl = options_.versionFileUrl;
    emit answered(answer);
}

void UpdateCheck::tellNoServer() {
    UpdateAnswer answer;
    answer.kind = UpdateAnswer::Kind::NoServer;
    emit answered(answer);
}

std::optional<bool> UpdateCheck::compareVersions(const QString& fetched, const QString& current) {
    if (!fetched.contains(u'.'))
        return false;
    QStringList items = fetched.split(u'.');
    if (!current.contains(u'.'))
        return false;
    // One list on purpose: a fetched text with more or fewer than four parts shifts the
    // current version's parts, as the server's answers have always been read.
    items += current.split(u'.');
    if (items.size() < 8)
        return std::nullopt;
    qint64 v[8];
    for (int i = 0; i < 8; ++i) {
        bool ok = false;
        v[i] = items[i].toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    const qint64 remote = v[0] * 1000000 + v[1] * 10000 + v[2] * 100 + v[3];
    const qint64 local = v[4] * 1000000 + v[5] * 10000 + v[6] * 100 + v[7];
    return local < remote;
}

bool UpdateCheck::isNewerVersion(const QString& fetched, const QString& current) {
    return compareVersions(fetched, current).value_or(false);
}

// ---------------------------------------------------------------------------------------------

VersionDownload::VersionDownload(UpdateCheck* component, const QString& url,
                                 const UpdateServer& server)
    : component_(component), url_(url), server_(server) {}

QString VersionDownload::urlPath(const QString& url) {
    // Decoded, then escaped again where a character is unsafe in a request.
    const QString path = QUrl(url, QUrl::TolerantMode).path(QUrl::FullyEncoded);
    return path.left(kMaxUrlPath);
}

QString VersionDownload::requestTarget(const QString& url) {
    return QStringLiteral("/pad/getpad.php?pad=") + urlPath(url) + QStringLiteral("&field=version");
}

int VersionDownload::downloadVersionText(const QString& url, QString& text) {
    text.clear();
    const QString target = requestTarget(url);
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(server_.host);
    address.setPort(server_.port);
    address.setPath(target.section(u'?', 0, 0));
    // The path goes into the query as it is; tolerant mode keeps its "/" and escapes as they are.
    address.setQuery(target.section(u'?', 1), QUrl::TolerantMode);
    if (!address.isValid())
        return -1;

    QNetworkAccessManager manager;
    manager.setProxyFactory(new SystemProxyFactory);
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("CheckUpdates/1.0"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(server_.transferTimeoutMs);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!server_.extraCaCertificates.isEmpty())
        ssl.addCaCertificates(server_.extraCaCertificates);
    request.setSslConfiguration(ssl); // peer always verified; errors are never ignored

    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QByteArray body;
    bool answered = false;
    // Only the first block that arrives is the answer; the rest is not waited for.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (answered)
            return;
        answered = true;
        body = reply->readAll();
        loop.quit();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool transferred = answered || reply->error() == QNetworkReply::NoError;
    reply->abort();
    delete reply;
    // An error page is no version number: a server that answers with an error status has not
    // told us anything, so the check failed rather than "you have the latest version".
    if (!transferred || status < 200 || status > 299)
        return -1;
    text = trimControls(QString::fromLocal8Bit(body));
    return text.isEmpty() ? -1 : 0;
}

void VersionDownload::run() {
    text_.clear();
    failed_ = downloadVersionText(url_, text_) != 0;
    runOnThreadOfAndWait(component_, [this] { reportResult(); });
}

void VersionDownload::reportResult() {
    if (failed_)
        component_->downloadFailed();
    else
        component_->versionReceived(text_);
}

// ---------------------------------------------------------------------------------------------

bool startupUpdateCheck(UpdateCheck& check, bool hasArguments, bool checkupdates) {
    // A build (or a run) without an update server has nothing to ask at start-up.
    if (!checkupdates || hasArguments || check.server().host.isEmpty() ||
        !check.server().checkAtStart)
        return false;
    check.checkForUpdates(UpToDateReport::Silent);
    return true;
}

void menuUpdateCheck(UpdateCheck& check) {
    // Asking nobody would only end in a download error.
    if (check.server().host.isEmpty()) {
        check.tellNoServer();
        return;
    }
    check.checkForUpdates(UpToDateReport::Shown);
}
