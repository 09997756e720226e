// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/list/natural_order.h"

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The end of the run of digits that starts at `from`.
qsizetype digitsEnd(QStringView s, qsizetype from) {
    qsizetype end = from;
    while (end < s.size() && isDigit(s[end]))
        ++end;
    return end;
}

// Two runs of digits by value: without their leading zeros, the longer is larger, and one
// length is compared digit by digit (no overflow, however long the run).
int compareNumbers(QStringView a, QStringView b) {
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

int naturalCompare(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    int tie = 0; // the first difference that only case or leading zeros make
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const qsizetype endA = digitsEnd(a, i);
            const qsizetype endB = digitsEnd(b, j);
            const int order = compareNumbers(a.mid(i, endA - i), b.mid(j, endB - j));
            if (order != 0)
                return order < 0 ? -1 : 1;
            if (tie == 0 && endA - i != endB - j)
                tie = endA - i < endB - j ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        // Other characters one by one, without regard to case: "photo.heic" before
        // "photo1.heic", as the dot comes before the digits.
        const char32_t foldedA = a[i].toCaseFolded().unicode();
        const char32_t foldedB = b[j].toCaseFolded().unicode();
        if (foldedA != foldedB)
            return foldedA < foldedB ? -1 : 1;
        if (tie == 0 && a[i] != b[j])
            tie = a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return tie;
}
