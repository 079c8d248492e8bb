// The native window the trail is drawn into, embedded in the view. It takes no input, so
// keys, mouse and drops reach the view beneath it.
#pragma once

#include <QSurfaceFormat>
#include <QWindow>

namespace corvinel {

class GLSurface : public QWindow {
    Q_OBJECT

public:
    GLSurface();
    // RGBA 8-8-8-8 and no depth buffer (see OffscreenFramebuffer), compatibility profile 2.1,
    // double-buffered, swap interval 1.
    static QSurfaceFormat surfaceFormat();

signals:
    void exposed();
    // The native surface is about to go (the window closed); emitted on the main thread
    // while it still exists, so that rendering into it can stop first.
    void aboutToBeDestroyed();

protected:
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace corvinel
