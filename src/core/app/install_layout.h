// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's companion files are: the helper program and the help. They are found from
// the running executable's folder, never from a fixed prefix, so that the build tree, an installed
// tree and a copy of either moved elsewhere all work. (The conversion library is found by the
// system loader through the programs' RUNPATH, which the build derives from the same layout.)
//
// Threads: any thread (reads the file system only).
#pragma once

#include <QLoggingCategory>
#include <QString>

// "lumaport.install": where the program found its parts (debug messages, off by default).
Q_DECLARE_LOGGING_CATEGORY(lcInstallLayout)

enum class InstalledPart {
    HeifHost, // the helper program, lumaport-heifhost
    Help,     // the help's folder
};

// The absolute path of a part for an executable in `executableFolder`: where the install layout
// puts it (bin/ -> libexec/lumaport/, share/lumaport/help/) when it is there, else beside the
// executable (the build tree, a Windows folder). When it is in neither place, the install
// layout's path, so that an error names where it belongs.
QString installedPartPath(InstalledPart part, const QString& executableFolder);
// The same for the running executable.
QString installedPartPath(InstalledPart part);
