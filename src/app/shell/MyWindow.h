// The application's one window: the menus and the info panel built from the .ui files and
// wired to the view, which is its content and is offered key presses before the window's
// own handling. It also takes files handed over from outside (the command line, a later
// launch) and opens them once the view can show them. Main thread only.
#pragma once

#include <QByteArray>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace Ui {
class MyWindow;
class InfoPanel;
}  // namespace Ui

namespace corvinel {

class MyView;
class Timeline;

class MyWindow : public QMainWindow {
    Q_OBJECT

public:
    // The info panel's refresh reads the host clock unless given another (tests).
    explicit MyWindow(QWidget* parent = nullptr, std::function<uint64_t()> infoClock = {});
    ~MyWindow() override;
    MyView* view() const { return _myView; }
    QWidget* infoPanel() const { return _infoPanel; }
    Timeline* timeline() const { return _timeline; }

    // A file handed over from outside, named as the file system spells it (any bytes): opened
    // at once when OpenGL is set up, as soon as the set-up has finished when it is still to
    // come, and not at all when it failed.
    void openFile(const QByteArray& fileName);
    // The rate the movies opened from now on were recorded at (--rate); 0 for their own.
    void setRecordedRate(double rate);
    // A later launch's request: the window comes forward, and its file (if any) opens.
    void handOver(const QByteArray& fileName);
    // The display connection is gone and the process ends: the source and the display thread
    // stop without touching the display (see TrailRenderer::abandon).
    void abandonDisplay(std::thread::id held);
    // Drawing stops before the window is hidden: under a Wayland compositor hiding the window
    // takes away the buffers of the view's surface (its child) at once.
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectCommands();
    // View ▸ Moving Parts and its items, to the view's moving-parts control.
    void connectMovingParts();
    // The last menu has closed: the keys go back to the view (Qt leaves them with the menu
    // bar after an Escape), and in full screen the menu bar hides again unless the pointer
    // is on it.
    void menusClosed();
    // In full screen the menu bar shows only while it is used, or the pointer is at the top.
    void showMenuBar(bool shown);
    // The timeline shows under the view when View > Timeline is marked, except in full
    // screen. For the item, the window grows or shrinks by its height, so that the view keeps
    // its size; into and out of full screen the window's size is full screen's own.
    void showTimeline(bool keepViewSize = false);

    std::unique_ptr<Ui::MyWindow> _ui;
    std::unique_ptr<Ui::InfoPanel> _infoPanelUi;
    MyView* _myView = nullptr;
    QWidget* _infoPanel = nullptr;
    Timeline* _timeline = nullptr;
    QByteArray _pendingFile;  // named before the GL set-up finished, for its refusal
};

}  // namespace corvinel
