// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers: a private settings store per test, fixture and corpus paths.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// Points both settings roots at files in a fresh temporary folder for the test's lifetime,
// and leaves the program without an update server (no start-up check, no network).
class TestStore {
public:
    TestStore();
    ~TestStore();
    QString userFile() const;
    QString machineFile() const;
    QString dir() const { return dir_.path(); }
    // Writes a user store file with the given text (registry export format).
    void writeUser(const QString& text) const;
    // Writes the user store file byte for byte (a damaged or UTF-16 file); false on failure.
    bool writeUserBytes(const QByteArray& bytes) const;
    QString readUser() const;

private:
    QTemporaryDir dir_;
};

QString fixturePath(const QString& name); // generated at build time
QString corpusPath(const QString& name);  // in LUMAPORT_CORPUS_DIR; empty QString when absent
bool corpusAvailable();
QString binPath(const QString& name);
// A fixture's bytes with the size its first image declares ('ispe') replaced; empty when the
// fixture cannot be read or declares none.
QByteArray fixtureDeclaringSize(const QString& fixture, quint32 width, quint32 height);
// A copy of a fixture with a trailing 'free' box holding `marker` (still a valid file); the
// crash-test helper fails on purpose on such markers. Empty on failure.
QString markedFixtureCopy(const QString& fixture, const QString& dir, const QByteArray& marker,
                          const QString& name); // built programs
