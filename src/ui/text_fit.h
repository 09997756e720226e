// SPDX-License-Identifier: GPL-3.0-or-later
// Windows whose captions are never cut: the design's pixel positions were made for one font;
// with a larger one (a desktop's font setting, a large-print theme) a caption would be cut
// ("Output Form"). At its first show a window grows its whole design by the one factor that
// gives every caption its room, so the layout keeps its proportions and its design sizes stay
// the minimum.
//
// Threads: UI thread only.
#pragma once

#include <QStringList>
#include <QtGlobal>

class QTreeView;
class QWidget;

// The factor (1 when nothing is cut) by which the window's design must grow so that every
// label, button and check box of `root` shows its whole text.
qreal textFitScale(const QWidget* root);

// The texts of `root` that are cut now, as "objectName: text (needs N px, has M px)".
QStringList cutTexts(const QWidget* root);

// The cells of `tree` (rows below collapsed ones too) whose text is cut and cannot be read
// whole, as "row/column: text (needs N px, has M px)": a cell may be narrower than its text
// only when the pointer shows the whole text (its tool tip).
QStringList cutTreeCells(const QTreeView* tree);

// Grows `window` (its anchor panels, its fixed or minimum size and the children it places
// itself) by textFitScale. Returns the factor applied.
qreal fitWindowToTexts(QWidget* window);

// Has `window` fit itself to its texts at its first show and whenever its font changes.
void fitTextsOnShow(QWidget* window);
