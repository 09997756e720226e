// SPDX-License-Identifier: GPL-3.0-or-later
// The extension of a file name as the readers match it.
//
// Threads: pure, any thread.
#pragma once

#include <QString>

// The text from the last "." after the last path delimiter, dot included; empty when there
// is none. Not lower-cased.
QString extensionKey(const QString& fileName);
