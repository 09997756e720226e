// SPDX-License-Identifier: GPL-3.0-or-later
// What a conversion run needs shown, shown as the program shows it: the overwrite question and
// the save dialog while an output is planned, a refusal of the Convert command, and the error
// box of a job that broke off. The run returns or emits them as values; these turn them into
// the program's boxes through Dialogs.
//
// Threads: UI thread only, as every Dialogs call.
#pragma once

#include "core/conversion/plan_question.h"
#include "core/conversion/run_refusal.h"

class Dialogs;
class QWidget;

// Result ids of the buttons of the overwrite question.
enum class OverwriteButton : int { yes = 106, no = 107, newName = 102 };

// The overwrite question as it is shown, naming the output and its source.
TaskDialogSpec overwriteQuestion(const PlanQuestion& question);

// Asks the user the planner's question in `owner`'s name and returns the answer.
PlanAnswer askPlanQuestion(Dialogs& dialogs, QWidget* owner, const PlanQuestion& question);

// The refusal's box; `window` owns it when the refusal says so.
void showRefusal(Dialogs& dialogs, QWidget* window, const RunRefusal& refusal);

// The application's standard error box for a job's error, without owner.
void showJobError(Dialogs& dialogs, const QString& message);
