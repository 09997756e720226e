// SPDX-License-Identifier: GPL-3.0-or-later
// The update check's answers as the user sees them: the download question (and the download
// page on "Yes"), "you already have the latest version", the failure and the missing server.
//
// Threads: UI thread only; the check gives its answers there.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class AppContext;
class UpdateCheck;
struct UpdateAnswer;

class UpdatePrompt : public QObject {
    Q_OBJECT
public:
    // A child of the check, so that it hears the answer the check's destructor waits for.
    // context: its dialogs ask, its shell opens the download; owner: the window that owns the
    // boxes, may be null.
    UpdatePrompt(UpdateCheck& check, AppContext& context, QWidget* owner = nullptr);

    QWidget* owner() const { return owner_; }

private:
    void tell(const UpdateAnswer& answer);

    UpdateCheck& check_;
    AppContext& context_;
    QPointer<QWidget> owner_;
};
