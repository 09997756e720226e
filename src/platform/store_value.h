// SPDX-License-Identifier: GPL-3.0-or-later
// One value of the settings store: the two kinds the program reads and writes.
//
// Threads: a plain value.
#pragma once

#include <QString>

struct StoreValue {
    enum Kind { String, Dword } kind = String;
    QString text;
    quint32 number = 0;
};
