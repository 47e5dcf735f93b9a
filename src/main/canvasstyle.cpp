// SPDX-License-Identifier: MIT
#include "canvasstyle.h"

#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

namespace ui {

namespace {

const QColor buttonGrey(0x88, 0x88, 0x88);
const QColor buttonHoverGrey(0xaa, 0xaa, 0xaa);
const QColor buttonEdge(0x66, 0x66, 0x66);
const QColor checkTeal(0x45, 0xb6, 0xbe);
const QColor checkHoverTeal(0x4e, 0xd8, 0xcc);
constexpr int dropDownWidth = 24;
constexpr int arrowWidth = 10;

bool hovered(const QStyleOption* option) {
    return option->state.testFlag(QStyle::State_MouseOver);
}

// The rules are the canvas's few, drawn by hand: a style sheet would load and run the style
// sheet engine at every start, and keep its rules for each widget in memory.
// Qt draws through a style object, so this is a class.
class CanvasStyle : public QProxyStyle {
  public:
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        widget->setAttribute(Qt::WA_Hover); // a change of colour under the pointer
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The button's whole face, which some styles draw without a command panel.
        if (element == CE_PushButtonBevel) {
            painter->fillRect(option->rect, hovered(option) ? buttonHoverGrey : buttonGrey);
            painter->setPen(buttonEdge);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            return;
        }
        if (element == CE_CheckBox)
            painter->fillRect(option->rect, hovered(option) ? checkHoverTeal : checkTeal);
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control != CC_ComboBox) return;
        const QRect button = subControlRect(control, option, SC_ComboBoxArrow, widget);
        const bool overButton =
            hovered(option) && option->activeSubControls.testFlag(SC_ComboBoxArrow);
        painter->fillRect(button, overButton ? buttonHoverGrey : buttonGrey);
        if (arrow.isNull()) arrow.load(QStringLiteral(":/orlund/down-arrow.png"));
        const QSize size = arrow.size().scaled(arrowWidth, button.height(), Qt::KeepAspectRatio);
        QRect place({}, size);
        place.moveCenter(button.center());
        painter->drawPixmap(place, arrow);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
            return QProxyStyle::subControlRect(control, option, part, widget);
        // The drop-down button fills the right edge inside the frame; the text ends before it.
        const QRect inside = option->rect.adjusted(1, 1, -1, -1);
        const QRect button(inside.right() - dropDownWidth + 1, inside.top(), dropDownWidth,
                           inside.height());
        if (part == SC_ComboBoxArrow) return button;
        return QProxyStyle::subControlRect(control, option, part, widget)
            .intersected(QRect(inside.topLeft(), QPoint(button.left() - 1, inside.bottom())));
    }

  private:
    mutable QPixmap arrow; // loaded when first drawn, not at start
};

} // namespace

QStyle* canvasStyle() {
    static CanvasStyle* const style = new CanvasStyle;
    return style;
}

} // namespace ui
