// SPDX-License-Identifier: GPL-3.0-or-later
// Why the Convert command did not start a run, as the box that tells the user shows it.
#pragma once

#include "platform/dialogs.h"

#include <QString>
#include <optional>

struct RunRefusal {
    QString caption;
    QString text;
    MsgIcon icon = MsgIcon::None;
    // The box belongs to the window that gave the command; otherwise it has no owner.
    bool ownedByWindow = false;
};

// What preparing a run came to: ready to start the workers, or refused.
struct PrepareResult {
    std::optional<RunRefusal> refusal;

    bool ok() const { return !refusal; }
};
