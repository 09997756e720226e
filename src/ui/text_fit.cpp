// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text_fit.h"

#include "ui/anchor_panel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTreeView>
#include <optional>

namespace {

struct Need {
    const QWidget* widget;
    QString text;
    QSize needed;
};

QString plain(QString text) {
    // "&Cancel" shows as "Cancel"; "&&" as "&".
    text.replace(QStringLiteral("&&"), QStringLiteral("\\x01"));
    text.remove(u'&');
    text.replace(QStringLiteral("\\x01"), QStringLiteral("&"));
    return text;
}

std::optional<Need> needOf(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText ||
            Qt::mightBeRichText(label->text()))
            return std::nullopt;
        const QString text = plain(label->text());
        const QFontMetrics fm(label->font());
        const QMargins m = label->contentsMargins();
        int extra = m.left() + m.right() + 2 * label->margin() + qMax(0, label->indent());
        QSize need(fm.size(0, text).width() + extra,
                   fm.height() + m.top() + m.bottom() + 2 * label->margin());
        return Need{w, text, need};
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const auto* b = static_cast<const QAbstractButton*>(w);
        if (b->text().isEmpty())
            return std::nullopt;
        return Need{w, plain(b->text()), b->sizeHint()};
    }
    if (const auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->text().isEmpty())
            return std::nullopt;
        // The text and the button's own frame; the style's minimum width of a button (wider
        // than the design's 75 pixels in some styles) cuts no text.
        QStyleOptionButton option;
        option.initFrom(b);
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, b);
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, b);
        const QFontMetrics fm(b->font());
        int width = fm.size(Qt::TextShowMnemonic, b->text()).width() + margin + 2 * frame;
        if (!b->icon().isNull())
            width += b->iconSize().width() + 4;
        return Need{w, plain(b->text()), QSize(width, fm.height() + 2 * frame)};
    }
    return std::nullopt;
}

QList<Need> needs(const QWidget* root) {
    QList<Need> out;
    for (const QWidget* w : root->findChildren<const QWidget*>()) {
        // A window's children include the windows it owns (dialogs), which fit on their own.
        if (!w->isVisibleTo(root) || w->window() != root->window())
            continue;
        if (std::optional<Need> n = needOf(w))
            out.append(*n);
    }
    return out;
}

// Whether `w` is a plain container whose children the window places by hand (a widget, a frame
// or a group box without a layout). Other widgets (views, combo boxes, tool bars) place their
// own parts and do it again on every resize.
bool placesByHand(const QWidget* w) {
    const QMetaObject* m = w->metaObject();
    return !w->layout() && !qobject_cast<const AnchorPanel*>(w) &&
           (m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject ||
            m == &QGroupBox::staticMetaObject);
}

// May hold hand-placed containers further down.
bool holdsContainers(const QWidget* w) {
    const QMetaObject* m = w->metaObject();
    return placesByHand(w) || w->layout() || qobject_cast<const AnchorPanel*>(w) ||
           qobject_cast<const QStackedWidget*>(w) || qobject_cast<const QTabWidget*>(w) ||
           m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject ||
           m == &QGroupBox::staticMetaObject || w->isWindow();
}

void scaleLoosePlaced(QWidget* parent, qreal s) {
    const bool byHand = placesByHand(parent) && !parent->isWindow();
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        if (byHand || (parent->isWindow() && !parent->layout())) {
            const QRect g = w->geometry();
            w->setGeometry(QRect(qRound(g.x() * s), qRound(g.y() * s), qRound(g.width() * s),
                                 qRound(g.height() * s)));
        }
        if (holdsContainers(w))
            scaleLoosePlaced(w, s);
    }
}

class FitOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every show looks again (cheap when nothing is cut): a window may get its captions
        // after it was first polished, and a font may change while it is hidden.
        if (event->type() == QEvent::Show || event->type() == QEvent::FontChange)
            fitWindowToTexts(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

qreal textFitScale(const QWidget* root) {
    qreal scale = 1.0;
    for (const Need& n : needs(root)) {
        const QSize has = n.widget->size();
        if (has.width() > 0)
            scale = qMax(scale, qreal(n.needed.width()) / has.width());
        if (has.height() > 0)
            scale = qMax(scale, qreal(n.needed.height()) / has.height());
    }
    return qMin<qreal>(scale, 4.0);
}

QStringList cutTexts(const QWidget* root) {
    QStringList out;
    for (const Need& n : needs(root)) {
        QSize has = n.widget->size();
        // What the window itself does not show of it is cut too.
        const QRect shown =
            QRect(n.widget->mapTo(root, QPoint(0, 0)), has).intersected(root->rect());
        has = has.boundedTo(shown.size());
        if (n.needed.width() > has.width() || n.needed.height() > has.height())
            out << QStringLiteral("%1: \"%2\" (needs %3x%4 px, has %5x%6 px)")
                       .arg(n.widget->objectName(), n.text)
                       .arg(n.needed.width())
                       .arg(n.needed.height())
                       .arg(has.width())
                       .arg(has.height());
    }
    return out;
}

namespace {

void cutCellsBelow(const QTreeView* tree, const QModelIndex& parent, QStringList& out) {
    const QAbstractItemModel* model = tree->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect has = tree->visualRect(index);
            if (text.isEmpty() || tree->isColumnHidden(column) || !has.isValid())
                continue;
            QStyleOptionViewItem option;
            option.initFrom(tree);
            option.font = tree->font();
            option.fontMetrics = tree->fontMetrics();
            option.decorationSize = tree->iconSize();
            option.features = QStyleOptionViewItem::HasDisplay;
            const QSize hint = tree->itemDelegateForIndex(index)->sizeHint(option, index);
            QFont font = tree->font();
            if (const QVariant f = index.data(Qt::FontRole); f.canConvert<QFont>())
                font = f.value<QFont>().resolve(tree->font());
            const int needHeight = QFontMetrics(font).height();
            const bool shownWhole = index.data(Qt::ToolTipRole).toString() == text;
            if ((hint.width() > has.width() && !shownWhole) || needHeight > has.height())
                out << QStringLiteral("%1/%2: \"%3\" (needs %4x%5 px, has %6x%7 px)")
                           .arg(row)
                           .arg(column)
                           .arg(text)
                           .arg(hint.width())
                           .arg(needHeight)
                           .arg(has.width())
                           .arg(has.height());
        }
        const QModelIndex first = model->index(row, 0, parent);
        if (tree->isExpanded(first))
            cutCellsBelow(tree, first, out);
    }
}

} // namespace

QStringList cutTreeCells(const QTreeView* tree) {
    QStringList out;
    if (tree->model())
        cutCellsBelow(tree, QModelIndex(), out);
    return out;
}

// The anchor panels of `window` itself, not those of the windows it owns.
static QList<AnchorPanel*> panelsOf(QWidget* window) {
    QList<AnchorPanel*> out;
    for (AnchorPanel* panel : window->findChildren<AnchorPanel*>())
        if (panel->window() == window)
            out.append(panel);
    return out;
}

qreal fitWindowToTexts(QWidget* window) {
    qreal applied = 1.0;
    // Rounding can leave a pixel short after the first step; a second one closes it.
    for (int round = 0; round < 3; ++round) {
        const qreal s = textFitScale(window);
        if (s <= 1.0)
            break;
        const qreal step = s * 1.02;
        applied *= step;
        for (AnchorPanel* panel : panelsOf(window))
            panel->setScale(panel->scale() * step);
        scaleLoosePlaced(window, step);
        const QSize grown(qRound(window->width() * step), qRound(window->height() * step));
        const bool fixed = window->minimumSize() == window->maximumSize();
        if (fixed)
            window->setFixedSize(grown);
        else
            window->setMinimumSize(window->minimumSize() * step);
        QLayout* layout = window->layout();
        if (layout) {
            // An active layout does not look at its parts again unless told they changed.
            layout->invalidate();
            layout->activate();
        }
        if (!fixed) {
            // A window with a layout grows as far as its grown parts need: grown by the factor
            // as well, a size kept from the last run would grow again at every start.
            window->resize(layout ? window->size().expandedTo(layout->totalMinimumSize()) : grown);
        }
        // The panels place their parts again in the size the window gave them (a hidden
        // panel's resize reaches it only later).
        for (AnchorPanel* panel : panelsOf(window))
            panel->setScale(panel->scale());
    }
    return applied;
}

void fitTextsOnShow(QWidget* window) {
    window->installEventFilter(new FitOnShow(window));
}
