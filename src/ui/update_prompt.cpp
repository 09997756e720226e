// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/update_prompt.h"

#include "core/app/app_context.h"
#include "core/update/update_check.h"

#include <QCoreApplication>

// The texts keep the context they have always been translated in, the update check's.

namespace {
// Shows the outcome of an update check in a message box. The constructor connects the check's
// answered signal to tell(), which chooses the title, text and icon by the kind of answer. Just
// the newer version asks a question, and "Yes" there opens the download address through the
// context's shell.
const QString kCRLF = QStringLiteral("\r\n");
} // namespace

UpdatePrompt::UpdatePrompt(UpdateCheck& check, AppContext& context, QWidget* owner)
    : QObject(&check), check_(check), context_(context), owner_(owner) {
    connect(&check, &UpdateCheck::answered, this, &UpdatePrompt::tell);
}

void UpdatePrompt::tell(const UpdateAnswer& answer) {
    // The QPointer turns null when its window is destroyed, so a late answer gets a box without an
    // owner instead of a dangling pointer. While the check is ending, the owner is left out even
    // if it still exists.
    QWidget* owner = check_.isEnding() ? nullptr : owner_.data();
    const QString product = check_.productName();
    Dialogs& dialogs = context_.dialogs();
    // There is no default case: a kind added to the enum shows nothing until it gets a case here.
    switch (answer.kind) {
    case UpdateAnswer::Kind::NewerVersion: {
        // The spaces at the ends of the pieces belong to the translation keys, so changing one
        // loses its translation.
        const QString question =
            QCoreApplication::translate("UpdateCheck", "There is a new version ") + answer.version +
            QCoreApplication::translate("UpdateCheck", " of this program") + kCRLF +
            QCoreApplication::translate("UpdateCheck", "available at ") + answer.siteName + kCRLF +
            QCoreApplication::translate("UpdateCheck", "Do you want to download it now?");
        if (dialogs.messageBox(owner, product, question, MsgIcon::Question, MsgYes | MsgNo) ==
            MsgYes)
            context_.shell().openDocument(answer.downloadUrl);
        return;
    }
    case UpdateAnswer::Kind::UpToDate:
        dialogs.messageBox(
            owner, product,
            QCoreApplication::translate("UpdateCheck", "You already have the latest version ") +
                check_.fileVersion() +
                QCoreApplication::translate("UpdateCheck", " of this program"),
            MsgIcon::Question, MsgOk);
        return;
    case UpdateAnswer::Kind::Failed:
        dialogs.messageBox(
            owner, QCoreApplication::translate("UpdateCheck", "Error!"),
            QCoreApplication::translate("UpdateCheck",
                                        "Could not download file version information from: ") +
                kCRLF + answer.failedUrl,
            MsgIcon::Error, MsgOk);
        return;
    case UpdateAnswer::Kind::NoServer:
        dialogs.messageBox(owner, product, noUpdateServerText(), MsgIcon::Information, MsgOk);
        return;
    }
}
