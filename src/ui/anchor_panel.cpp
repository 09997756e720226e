// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/anchor_panel.h"

#include <QResizeEvent>

namespace {
// One axis: start and length of a child between the parent's edges.
void anchorAxis(int start, int length, int designSize, int size, bool first, bool second,
                int& outStart, int& outLength) {
    // The gap behind the child in the design. Start 25 and length 50 in 100 leave 25; at size 160
    // both edges give length 110, the second alone start 85, the first alone start 25, and neither
    // start 55.
    const int trailing = designSize - start - length;
    if (first && second) {
        outStart = start;
        // Stops at 0 when the parent is smaller than the two gaps together.
        outLength = qMax(0, size - start - trailing);
    } else if (second) {
        outStart = size - trailing - length;
        outLength = length;
    } else if (first) {
        outStart = start;
        outLength = length;
    } else {
        // Attached to neither edge: keeps its centre at the same proportion.
        const double centre = designSize > 0 ? (start + length / 2.0) / designSize : 0.5;
        outStart = int(centre * size - length / 2.0);
        outLength = length;
    }
}
} // namespace

QRect anchoredRect(const QRect& r, int anchors, const QSize& design, const QSize& now) {
    int x, w, y, h;
    anchorAxis(r.x(), r.width(), design.width(), now.width(), anchors & AnchorLeft,
               anchors & AnchorRight, x, w);
    anchorAxis(r.y(), r.height(), design.height(), now.height(), anchors & AnchorTop,
               anchors & AnchorBottom, y, h);
    return QRect(x, y, w, h);
}

AnchorPanel::AnchorPanel(const QSize& designSize, QWidget* parent)
    : QWidget(parent), design_(designSize) {
    resize(designSize);
}

namespace {
QRect scaledRect(const QRect& r, qreal s) {
    return QRect(qRound(r.x() * s), qRound(r.y() * s), qRound(r.width() * s),
                 qRound(r.height() * s));
}
} // namespace

void AnchorPanel::place(QWidget* child, const QRect& designRect, int anchors) {
    child->setParent(this);
    // The rect is stored unscaled, so a later setScale can start from it. apply uses the child
    // without a check, so it must live as long as the panel lays out.
    placed_.append({child, designRect, anchors});
    child->setGeometry(
        anchoredRect(scaledRect(designRect, scale_), anchors, scaledDesign(), size()));
}

void AnchorPanel::resizeDesign(const QSize& design) {
    // Differences in design units. From 400 to 450 wide, a child on both sides grows by 50 and one
    // on the right only moves by 50, which keeps its right gap.
    const int dw = design.width() - design_.width(), dh = design.height() - design_.height();
    for (Placed& p : placed_) {
        if (p.anchors & AnchorRight) {
            if (p.anchors & AnchorLeft)
                p.rect.setWidth(p.rect.width() + dw);
            else
                p.rect.translate(dw, 0);
        }
        if (p.anchors & AnchorBottom) {
            if (p.anchors & AnchorTop)
                p.rect.setHeight(p.rect.height() + dh);
            else
                p.rect.translate(0, dh);
        }
    }
    // Set after the differences are taken and before apply, which measures the gaps against it.
    design_ = design;
    apply();
    updateGeometry();
}

QSize AnchorPanel::scaledDesign() const {
    return QSize(qRound(design_.width() * scale_), qRound(design_.height() * scale_));
}

void AnchorPanel::setScale(qreal scale) {
    scale_ = scale;
    setMinimumSize(scale_ > 1.0 ? scaledDesign() : QSize());
    if (width() < scaledDesign().width() || height() < scaledDesign().height())
        resize(size().expandedTo(scaledDesign()));
    // Needed even after the resize above: the size may not have changed, and a hidden widget gets
    // its resize event only later.
    apply();
    updateGeometry();
}

void AnchorPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    apply();
}

// Starts from the stored design rects each time, not from the current geometry, so rounding does
// not add up over many resizes.
void AnchorPanel::apply() {
    for (const Placed& p : placed_)
        p.widget->setGeometry(
            anchoredRect(scaledRect(p.rect, scale_), p.anchors, scaledDesign(), size()));
}
