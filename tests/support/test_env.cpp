// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_env.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

// Gives a test its own settings files through environment variables, and finds or builds the
// fixture files it reads. The constructor sets the variables and the destructor unsets them
// instead of restoring earlier values, so two stores should not overlap in time. Fixture, corpus
// and program paths start from folders fixed at compile time.
TestStore::TestStore() {
    qputenv("LUMAPORT_HKCU_FILE", userFile().toUtf8());
    qputenv("LUMAPORT_HKLM_FILE", machineFile().toUtf8());
    // No update server: a main window shown in a test never goes to the network at start-up.
    // Tests of the update check name their local server.
    qputenv("LUMAPORT_UPDATE_HOST", QByteArray());
}

TestStore::~TestStore() {
    qunsetenv("LUMAPORT_HKCU_FILE");
    qunsetenv("LUMAPORT_HKLM_FILE");
    qunsetenv("LUMAPORT_UPDATE_HOST");
}

QString TestStore::userFile() const {
    return dir_.filePath(QStringLiteral("HKEY_CURRENT_USER.reg"));
}
QString TestStore::machineFile() const {
    return dir_.filePath(QStringLiteral("HKEY_LOCAL_MACHINE.reg"));
}

void TestStore::writeUser(const QString& text) const {
    writeUserBytes(text.toUtf8());
}

// A short write counts as a failure too, not just a file that cannot be opened.
bool TestStore::writeUserBytes(const QByteArray& bytes) const {
    QFile f(userFile());
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that does not exist yet reads the same as an empty one.
QString TestStore::readUser() const {
    QFile f(userFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString fixturePath(const QString& name) {
    return QStringLiteral(LUMAPORT_FIXTURES_DIR) + u'/' + name;
}

bool corpusAvailable() {
    return QDir(QStringLiteral(LUMAPORT_CORPUS_DIR)).exists();
}

QString corpusPath(const QString& name) {
    if (!corpusAvailable())
        return {};
    return QStringLiteral(LUMAPORT_CORPUS_DIR) + u'/' + name;
}

QString binPath(const QString& name) {
    return QStringLiteral(LUMAPORT_BIN_DIR) + u'/' + name;
}

QByteArray fixtureDeclaringSize(const QString& fixture, quint32 width, quint32 height) {
    QFile f(fixturePath(fixture));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray content = f.readAll();
    const qsizetype ispe = content.indexOf("ispe");
    if (ispe < 0 || ispe + 12 + 8 > content.size())
        return {};
    QByteArray size;
    // QDataStream writes big-endian by default, as HEIF boxes need: a width of 256 becomes 00 00
    // 01 00. Eight bytes replace eight, so nothing later in the file moves.
    QDataStream(&size, QIODevice::WriteOnly) << width << height;
    content.replace(ispe + 8, 8, size); // after the type and the full box's version and flags
    return content;
}

QString markedFixtureCopy(const QString& fixture, const QString& dir, const QByteArray& marker,
                          const QString& name) {
    QFile in(fixturePath(fixture));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = in.readAll();
    // A box's size counts its own 8-byte header: a marker of 5 bytes gives 13, stored as 00 00 00
    // 0D.
    const quint32 size = quint32(8 + marker.size());
    const char header[8] = {
        char(size >> 24), char(size >> 16), char(size >> 8), char(size), 'f', 'r', 'e', 'e'};
    // Added at the very end, so offsets stored earlier in the file still point at the right data.
    bytes += QByteArray(header, 8) + marker;
    const QString path = dir + u'/' + name;
    // Opening does not create folders, so `dir` must exist; a file already at that path is
    // overwritten.
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return path;
}
