#pragma once

#include <QWidget>

// A stepper: an up arrow over a down arrow, one signal per click. It takes no
// keyboard focus, so the arrow keys stay with whatever has it.
class UpDownArrows : public QWidget {
    Q_OBJECT
public:
    explicit UpDownArrows(QWidget *parent = nullptr);

signals:
    void up();
    void down();
};
