// Makes the README's pictures: the viewer's window playing a movie, its trail seen from the
// side in normal mode and in spinning mode, and a thrown ball's trail with its moving parts
// alone, each written as a PNG. Run under a virtual X server by scripts/pictures.
// Usage: corvinel_pictures MOVIE OUTPUT-FOLDER [THROWN-BALL-MOVIE]
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

#include "app/control/MovingPartsControl.h"
#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "core/Camera.h"
#include "tests/support/RendererHooks.h"

namespace {

using corvinel::Camera;
using corvinel::MyView;
using corvinel::MyWindow;
using corvinel::RendererHooks;
using corvinel::TimeStamp;
using corvinel::TrailLook;

constexpr int kLength = 30;               // frames in the trail
constexpr qint64 kMaxBytes = 300 * 1024;  // a picture larger than this is not worth its page

bool fail(const char* what) {
    std::fprintf(stderr, "pictures: %s\n", what);
    return false;
}

// The camera drawn back and turned away from the front, so that the trail shows its depth.
void lookFromTheSide(MyView& view, double dx, double dz, double longitude, double latitude) {
    view.renderer()->resetCamera();
    view.renderer()->moveCamera([&](Camera& camera) {
        const TimeStamp now = TimeStamp::current();
        camera.panX(dx, 0, dz, now);
        camera.rotateX(longitude, latitude, now);
    });
}

// The window as it is on the screen now, written small: when the full colours are too large, a
// palette of 256 keeps the look at a fraction of the size.
bool save(const MyWindow& window, const QString& path) {
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    if (shot.isNull()) {
        return fail("the window could not be grabbed");
    }
    for (const QImage& image :
         {shot.convertToFormat(QImage::Format_RGB32),
          shot.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither)}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(0);  // for PNG: the strongest compression
        if (!writer.write(image)) {
            return fail(writer.errorString().toLocal8Bit().constData());
        }
        if (bytes.size() > kMaxBytes) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            return fail(file.errorString().toLocal8Bit().constData());
        }
        std::printf("pictures: %s (%lld KB)\n", path.toLocal8Bit().constData(),
                    static_cast<long long>(bytes.size() / 1024));
        return true;
    }
    return fail("a picture stays larger than 300 KB");
}

bool run(const QString& movie, const QString& folder, const QString& thrown) {
    MyWindow window;
    MyView& view = *window.view();
    view.failures().setQuiet(true);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 20000) ||
        !QTest::qWaitFor(
            [&] {
                return view.renderer()->ready() ||
                       (view.renderer()->setUpAttempted() && !view.renderer()->ready());
            },
            20000) ||
        !view.renderer()->ready()) {
        return fail("OpenGL could not be set up");
    }
    if (!view.sources().openMovie(movie)) {
        return fail(view.failures().last().toLocal8Bit().constData());
    }
    view.renderer()->changeLook([&](TrailLook& look) { look.length = kLength; });
    auto trailFull = [&] {
        return RendererHooks::trailSize(*view.renderer()) >= static_cast<size_t>(kLength);
    };

    lookFromTheSide(view, -1.3, -7.0, -48, 12);
    if (!QTest::qWaitFor(trailFull, 20000)) {
        return fail("the trail did not fill");
    }
    QTest::qWait(300);  // the window fit's animation is over, and the trail moves on a little
    if (!save(window, QDir(folder).filePath(QStringLiteral("normal.png")))) {
        return false;
    }

    window.findChild<QAction*>(QStringLiteral("actionSpinningMode"))->trigger();
    lookFromTheSide(view, -1.3, -7.0, -52, 16);
    QTest::qWait(300);
    if (!save(window, QDir(folder).filePath(QStringLiteral("spinning.png")))) {
        return false;
    }
    if (thrown.isEmpty()) {
        return true;
    }

    // The ball's flight as a shape through time: the wall keyed away behind the front.
    window.findChild<QAction*>(QStringLiteral("actionNormalMode"))->trigger();
    if (!view.sources().openMovie(thrown)) {
        return fail(view.failures().last().toLocal8Bit().constData());
    }
    view.renderer()->changeLook([&](TrailLook& look) { look.length = kLength; });
    window.findChild<QAction*>(QStringLiteral("actionMovingParts"))->trigger();
    if (!QTest::qWaitFor([&] { return view.movingParts().backgroundReady(); }, 20000)) {
        return fail("no background was found for the thrown ball");
    }
    lookFromTheSide(view, -1.0, -6.0, -55, 14);
    // A trail of pictures keyed since the background came.
    QTest::qWait(1500);
    return save(window, QDir(folder).filePath(QStringLiteral("moving-parts.png")));
}

}  // namespace

int main(int argc, char** argv) {
    // The user's viewpoints and preferences stay as they are.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvinel"));
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: corvinel_pictures MOVIE OUTPUT-FOLDER [THROWN-BALL-MOVIE]\n");
        return 2;
    }
    return run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
               argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString())
               ? 0
               : 1;
}
