// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for suites that start lumaport-convert as a script would: a run with its exit
// code and output, and the files a run left behind.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct ToolRun {
    int exitCode = -1; // -1: it did not end by itself in time, or died of a signal
    QString out;
    QString err;
};

// Runs the built program `tool` with `args` in `workDir` (empty: the test's own), `input` on its
// standard input, and waits for its end (minutes: the machine may be busy).
ToolRun runTool(const QStringList& args, const QString& workDir = {}, const QByteArray& input = {},
                const QString& tool = QStringLiteral("lumaport-convert"));

// Copies a fixture to `target`, making its folder; false on failure.
bool copyFixture(const QString& fixture, const QString& target);

// Every file under `dir`, hidden ones included, as paths relative to it, sorted: what a run
// left behind, temporary files too.
QStringList filesUnder(const QString& dir);
