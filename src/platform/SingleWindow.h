#pragma once

#include <QMainWindow>

#include <algorithm>

// A top-level window of which at most one exists: instance() creates and
// shows it on first use, and closing it destroys it, so that the next use
// builds a fresh one.
template <typename Window, typename Base = QMainWindow>
class SingleWindow : public Base {
public:
    static Window *instance()
    {
        if (!theOne) {
            new Window; // registers itself while it is being built
            theOne->show();
        }
        return existing();
    }
    // The window if one exists, else null; never creates one.
    static Window *existing() { return static_cast<Window *>(theOne); }

protected:
    SingleWindow()
    {
        // Only the base exists yet: the cast to Window waits for existing().
        theOne = this;
        this->setAttribute(Qt::WA_DeleteOnClose);
    }
    ~SingleWindow() override { release(); }

    // Lets a closing window be replaced at once, before it is destroyed.
    void release()
    {
        if (theOne == this)
            theOne = nullptr;
    }

    // A document window with a close box only, whose fixed content area of
    // the given size sits below the menu bar, if any.
    QWidget *setUpDocumentWindow(const QString &title, QSize contentSize)
    {
        this->setWindowTitle(title);
        this->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint);
        auto *content = new QWidget(this);
        content->setFixedSize(contentSize);
        this->setCentralWidget(content);
        return content;
    }

    // Fixes the window's size: the content area, and the menu bar above it.
    // The window is at least as wide as every menu title in a row, so that
    // no menu hides behind the bar's overflow button; a wider content area
    // keeps its controls where they were, from the left.
    void fixSizeToContent()
    {
        const QSize content = this->centralWidget()->size();
        const QWidget *bar = this->menuWidget();
        const int width = std::max(content.width(), bar ? bar->sizeHint().width() : 0);
        this->centralWidget()->setFixedSize(width, content.height());
        this->setFixedSize(width, content.height() + (bar ? bar->sizeHint().height() : 0));
    }

private:
    static inline SingleWindow *theOne = nullptr;
};
