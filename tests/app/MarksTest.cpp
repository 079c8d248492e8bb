// The menu items' marks on a real window under Xvfb: they show what is true after the
// commands and events that change it.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "support/Clips.h"

namespace corvinel {
namespace {

// Each round opens one clip, triggers a size command, then opens a second clip and expects the
// normal size alone to be marked and the view to take the clip's height. One window serves all
// rounds, so each starts from the state the last one left. The rounds begin only once the renderer
// is ready.
TEST(Marks, OpeningAnotherMovieMarksTheNormalSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("first.mp4"));
    const QString second = dir.filePath(QStringLiteral("second.mp4"));
    ASSERT_TRUE(clips::makeTurnedClip(first.toStdString(), 0));
    ASSERT_TRUE(clips::makeTurnedClip(second.toStdString(), 0));

    MyWindow window;
    MyView* view = window.view();
    view->failures().setQuiet(true);
    QSignalSpy ready(view, &MyView::openGLInitialized);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    // The signal may already have come during the wait above, and wait() would then sit out its 20
    // seconds for another.
    ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
    ASSERT_TRUE(view->renderer()->ready());

    const MyView::Interface& items = view->interfaceItems();
    const std::vector<QAction*> sizes = {items.halfSizeItem, items.normalSizeItem,
                                         items.doubleSizeItem, items.fillScreenItem};
    // Returns every marked item, so comparing the whole list also catches two marks at once, or
    // none.
    auto marked = [&] {
        std::vector<QAction*> on;
        for (QAction* item : sizes) {
            if (item->isChecked()) {
                on.push_back(item);
            }
        }
        return on;
    };
    const QSize normal(clips::kUprightWidth, clips::kUprightHeight);

    // The normal size is left out: its mark would already be there before the second clip opens.
    for (QAction* command : {items.doubleSizeItem, items.fillScreenItem, items.halfSizeItem}) {
        SCOPED_TRACE(command->objectName().toStdString());
        ASSERT_TRUE(view->sources().openMovie(first)) << view->failures().last().toStdString();
        command->trigger();
        ASSERT_EQ(marked(), std::vector<QAction*>{command});
        ASSERT_TRUE(view->sources().openMovie(second)) << view->failures().last().toStdString();
        // Read without waiting: the mark must be right once openMovie returns, while the height
        // may follow later.
        EXPECT_EQ(marked(), std::vector<QAction*>{items.normalSizeItem});
        // The height tells: a clip this small leaves the window as wide as its menus.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->height() == normal.height(); }, 20000))
            << view->width() << "x" << view->height();
    }
}

}  // namespace
}  // namespace corvinel
