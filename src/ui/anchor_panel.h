// SPDX-License-Identifier: GPL-3.0-or-later
// A panel that keeps its children where the window's design put them: each child stays at a
// fixed distance from the edges it is attached to and stretches between opposite ones.
//
// Threads: UI thread only.
#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

enum Anchor : int { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

// Where a child attached by `anchors` goes when its parent of design size `design` is `now`.
QRect anchoredRect(const QRect& designRect, int anchors, const QSize& design, const QSize& now);

class AnchorPanel : public QWidget {
    Q_OBJECT
public:
    AnchorPanel(const QSize& designSize, QWidget* parent = nullptr);
    void place(QWidget* child, const QRect& designRect, int anchors);
    QSize sizeHint() const override { return scaledDesign(); }

    // A larger (or smaller) design whose right and bottom parts keep their distance from the
    // right and bottom edges, as when the design's window is made larger.
    void resizeDesign(const QSize& design);

    // Grows the whole design by one factor (positions and sizes keep their proportions), for a
    // font larger than the one the design was made for (text_fit.h). 1 is the design itself.
    void setScale(qreal scale);
    qreal scale() const { return scale_; }
    QSize scaledDesign() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        QWidget* widget;
        QRect rect;
        int anchors;
    };
    void apply();
    QSize design_;
    qreal scale_ = 1.0;
    QList<Placed> placed_;
};
