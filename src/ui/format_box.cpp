// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/format_box.h"

#include "ui/format_badge.h"

#include <QStylePainter>
#include <QStyledItemDelegate>

namespace {
// Draws the format box so that an entry looks the same in the open list and in the closed box:
// both go through drawFormatEntry. The delegate paints the rows of the list, while paintEvent has
// the style draw the frame and arrow and then fills the edit field with the current entry.
constexpr int kEntryHeight = 20;

class FormatEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        const QWidget* w = option.widget;
        // The options may come without a widget; 96 dpi is used then.
        drawFormatEntry(painter, option.rect, index.data().toString(), selected, option.palette,
                        option.font, w ? w->logicalDpiY() : 96);
    }
    // Keeps the width of the base class and fixes the height, whatever the font.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(kEntryHeight);
        return s;
    }
};
} // namespace

FormatBox::FormatBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setItemDelegate(new FormatEntryDelegate(this));
}

void FormatBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The entry's text and picture are drawn below, so the style is handed neither.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    // With no entry chosen the bare control is all there is to show.
    if (currentIndex() < 0)
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    drawFormatEntry(&painter, field, currentText(), hasFocus(), palette(), font(), logicalDpiY());
}
