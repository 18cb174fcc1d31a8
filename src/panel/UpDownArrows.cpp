/*
 * Builds the stepper from two arrow tool buttons, stacked with no margins or spacing, and relays
 * each button's click as the up or down signal.
 */
#include "UpDownArrows.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A button of this stepper: it never takes focus, so clicking it leaves the keyboard where it was.
// Its Ignored size policy lets the layout share the stepper's height between the two buttons,
// whatever their preferred size.
QToolButton *arrowButton(Qt::ArrowType arrow, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return button;
}
} // namespace

UpDownArrows::UpDownArrows(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton *upButton = arrowButton(Qt::UpArrow, this);
    QToolButton *downButton = arrowButton(Qt::DownArrow, this);
    upButton->setObjectName(QStringLiteral("up"));
    downButton->setObjectName(QStringLiteral("down"));
    layout->addWidget(upButton);
    layout->addWidget(downButton);
    // clicked carries a bool that up() does not take; Qt drops the extra argument when connecting.
    connect(upButton, &QToolButton::clicked, this, &UpDownArrows::up);
    connect(downButton, &QToolButton::clicked, this, &UpDownArrows::down);
}
