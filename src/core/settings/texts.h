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
