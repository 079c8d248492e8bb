// Save Picture: the view drawn again off screen at a multiple of its size, as a PNG.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/export/ExportControl.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "support/ReadBack.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

class SavePicture : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<MyView>();
        view->failures().setQuiet(true);
        view->resize(160, 120);
        QSignalSpy ready(view.get(), &MyView::openGLInitialized);
        view->show();
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
        TrailRenderer& r = *view->renderer();
        RendererHooks::displayLink(r)->setManual(true);
        r.setHint(QImage());
        r.changeLook([](TrailLook& look) {
            look.source = {160, 120};
            look.length = 2;
        });
        // Back from the trail, so that the clear shows around it.
        r.moveCamera([](Camera& camera) { camera.panX(0, 0, -5, TimeStamp::current()); });
        producer = r.frameQueue().attach(FrameProducer::Timing::AtOnce);
        // An older frame, faded behind, and the newest in four colours.
        deliver(1, [](int, int) { return Rgba{255, 255, 255, 255}; });
        deliver(2, [](int x, int y) {
            return x < 8 ? (y < 6 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255})
                         : (y < 6 ? Rgba{0, 255, 0, 255} : Rgba{255, 255, 0, 255});
        });
    }
    void TearDown() override {
        producer.reset();
        view.reset();
    }
    template <typename Fill>
    void deliver(int64_t sequence, Fill fill) {
        PicturePtr pic = producer->acquire(16, 12);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                const Rgba c = fill(x, y);
                putColour(pic->data + y * pic->stride + x * 4, c);
            }
        }
        pic->sequence = sequence;
        pic->opaque = true;
        ASSERT_TRUE(producer->deliver(std::move(pic)));
        ASSERT_TRUE(
            RendererHooks::displayLink(*view->renderer())->tick(TimeStamp::current(), 20000));
    }

    std::unique_ptr<MyView> view;
    FrameProducerRef producer;
};

TEST_F(SavePicture, TwiceTheViewMatchesItsPixelsWithTheBackgroundTransparent) {
    const ReadBack shown = renderAndRead(*view->renderer(), 160, 120);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("view.png"));
    ASSERT_TRUE(view->exports().writePicture(path, 2)) << view->failures().last().toStdString();
    QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), 320);
    EXPECT_EQ(saved.height(), 240);
    saved = saved.convertToFormat(QImage::Format_RGBA8888_Premultiplied);

    // Both pictures at the same points of the view: the quadrants' middles, the faded frame's
    // edge beside them, the corners. The read-back's rows come bottom first.
    int compared = 0, transparent = 0;
    for (int y = 2; y < 120; y += 4) {
        for (int x = 2; x < 160; x += 4) {
            const Rgba want = shown.at(x, 119 - y);
            const QRgb got = saved.pixel(2 * x + 1, 2 * y + 1);
            // Only where the view is flat around the point: edges fall between pixels.
            bool flat = true;
            for (auto [dx, dy] : {std::pair{-2, 0}, {2, 0}, {0, -2}, {0, 2}}) {
                flat = flat && shown.at(x + dx < 160 ? x + dx : x,
                                        119 - (y + dy < 120 ? y + dy : y)) == want;
            }
            if (!flat) {
                continue;
            }
            ++compared;
            EXPECT_NEAR(qRed(got), want[0], 3) << x << "," << y;
            EXPECT_NEAR(qGreen(got), want[1], 3) << x << "," << y;
            EXPECT_NEAR(qBlue(got), want[2], 3) << x << "," << y;
            if (want[0] + want[1] + want[2] == 0) {
                EXPECT_EQ(qAlpha(got), 0) << x << "," << y;
                ++transparent;
            } else {
                EXPECT_GT(qAlpha(got), 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(compared, 600);
    EXPECT_GT(transparent, 200);
    // The four colours are there.
    const QRgb red = saved.pixel(160 - 20, 120 - 14), yellow = saved.pixel(160 + 20, 120 + 14);
    EXPECT_GT(qRed(red), 200);
    EXPECT_LT(qGreen(red), 50);
    EXPECT_GT(qGreen(yellow), 200);
    EXPECT_GT(qRed(yellow), 200);
}

TEST_F(SavePicture, FailureNamesTheFileKeepsWhatWasThereAndTheViewPlaysOn) {
    QTemporaryDir dir;
    // A folder that cannot be written, whoever runs this: its name is a file's.
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    {
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(view->exports().writePicture(notAFolder + QStringLiteral("/view.png"), 1));
    EXPECT_TRUE(view->failures().last().contains(QStringLiteral("\u201cview.png\u201d")))
        << view->failures().last().toStdString();

    // Too large a picture for any framebuffer: the earlier file stays as it was.
    const QString earlier = dir.filePath(QStringLiteral("earlier.png"));
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    EXPECT_FALSE(view->exports().writePicture(earlier, 4096));
    EXPECT_TRUE(view->failures().last().contains(QStringLiteral("\u201cearlier.png\u201d")));
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("kept"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // plain and earlier

    // The display still takes and draws frames.
    deliver(3, [](int, int) { return Rgba{0, 0, 255, 255}; });
    const ReadBack after = renderAndRead(*view->renderer(), 160, 120);
    EXPECT_EQ(RendererHooks::trailSequences(*view->renderer()).front(), 3);
    EXPECT_GT(after.at(80, 60)[2], 200);
}

}  // namespace
}  // namespace corvinel
