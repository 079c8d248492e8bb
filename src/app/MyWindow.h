// The application's one window; its content is the view, which is offered key presses
// before the window's own handling.
#pragma once

#include <QMainWindow>

namespace corvinel {

class MyView;

class MyWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MyWindow(QWidget* parent = nullptr);
    MyView* view() const { return _myView; }

protected:
    bool event(QEvent* event) override;

private:
    MyView* _myView = nullptr;
};

}  // namespace corvinel
