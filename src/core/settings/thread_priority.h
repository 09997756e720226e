// SPDX-License-Identifier: GPL-3.0-or-later
// The priority of the conversion workers (and of their helper processes), kept in the settings
// under "priority" with these numbers, in the order of the settings window's list.
#pragma once

enum class ThreadPriority : int {
    idle = 0,
    lowest = 1,
    lower = 2,
    normal = 3,
    higher = 4,
    highest = 5,
    timeCritical = 6,
};
