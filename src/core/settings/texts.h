// SPDX-License-Identifier: GPL-3.0-or-later
// Texts made from names and sizes, as the list and the properties window show them.
//
// Threads: pure functions, any thread.
#pragma once

#include <QString>
#include <QtGlobal>

// Removes leading and trailing blanks and control characters.
QString trimControls(const QString& s);

QString formatFileSize(qint64 size);
QString removeFileExtension(const QString& name);

// A file name or path as a printed line or the log shows it: control characters (a line break,
// a tab, an escape) become C-style escapes (\n, \t, \x1B), so a name cannot break or forge a
// line; everything else is kept.
QString printableName(const QString& name);
// The same for a name's bytes as the file system holds them: bytes that are not UTF-8 (a name
// Qt's file-name codec cannot carry) are shown as \xFF.
QString printableName(const QByteArray& rawName);
