// SPDX-License-Identifier: GPL-3.0-or-later
// The output format box: a drop-down list whose entries show a format badge and a description.
//
// Threads: UI thread only.
#pragma once

#include <QComboBox>

class FormatBox : public QComboBox {
    Q_OBJECT
public:
    explicit FormatBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
