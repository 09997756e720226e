// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/run_prompts.h"

#include "platform/dialogs.h"

#include <QCoreApplication>

namespace {

OverwriteChoice choiceOf(int pressed) {
    switch (OverwriteButton(pressed)) {
    case OverwriteButton::yes:
        return OverwriteChoice::overwrite;
    case OverwriteButton::no:
        return OverwriteChoice::skip;
    case OverwriteButton::newName:
        return OverwriteChoice::newName;
    }
    return OverwriteChoice::none;
}

} // namespace

// The texts keep the planner's translation context, where translators have them.
TaskDialogSpec overwriteQuestion(const PlanQuestion& question) {
    TaskDialogSpec spec;
    spec.caption = QCoreApplication::translate("OutputPlanner", "Output file already exists");
    spec.title = QCoreApplication::translate(
        "OutputPlanner", "Output file already exists. Would you like to overwrite it?");
    // The question's own text stays as it is; which file it is about goes below it, since with
    // several workers the question may be about another photo than the one the user expects.
    spec.text = QCoreApplication::translate("OutputPlanner", "Output file: %1\nSource file: %2")
                    .arg(question.outputPath, question.sourcePath);
    spec.footer = QCoreApplication::translate(
        "OutputPlanner", "You can change the default action in program settings.");
    spec.verificationText =
        QCoreApplication::translate("OutputPlanner", "Apply action to the all files");
    spec.icon = MsgIcon::Warning;
    spec.buttons = {
        {int(OverwriteButton::yes), QCoreApplication::translate("OutputPlanner", "Yes")},
        {int(OverwriteButton::no), QCoreApplication::translate("OutputPlanner", "No")},
        {int(OverwriteButton::newName),
         QCoreApplication::translate("OutputPlanner", "Enter new name")}};
    return spec;
}

PlanAnswer askPlanQuestion(Dialogs& dialogs, QWidget* owner, const PlanQuestion& question) {
    PlanAnswer answer;
    switch (question.kind) {
    case PlanQuestion::Kind::overwrite: {
        // Asked only while the box is unticked, so it starts unticked.
        bool box = false;
        answer.choice = choiceOf(dialogs.taskDialog(owner, overwriteQuestion(question), &box));
        answer.applyToAll = box;
        break;
    }
    case PlanQuestion::Kind::saveAs:
        answer.path =
            dialogs.getSaveFileName(owner, QCoreApplication::translate("OutputPlanner", "Save As"),
                                    question.folder, question.filter, question.extension);
        break;
    }
    return answer;
}

void showRefusal(Dialogs& dialogs, QWidget* window, const RunRefusal& refusal) {
    dialogs.messageBox(refusal.ownedByWindow ? window : nullptr, refusal.caption, refusal.text,
                       refusal.icon, MsgOk);
}

void showJobError(Dialogs& dialogs, const QString& message) {
    // The application's standard error box: its title as caption.
    dialogs.messageBox(nullptr, QStringLiteral("Lumaport"), message, MsgIcon::Error, MsgOk);
}
