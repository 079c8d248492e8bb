// The section the movie loops within, set with its keys at the picture in front: a clip whose
// pictures show their own numbers, played into the window, and the trail's textures read back
// to see which pictures it holds, newest first, and when they were due.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/export/ExportControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "sources/ExportDecoder.h"
#include "sources/Movie.h"
#include "support/Clips.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

constexpr int kPictures = 200;  // 8 s
constexpr double kFrame = 1.0 / clips::kNumberedRate;

std::string describe(const std::vector<int>& numbers) {
    std::ostringstream out;
    for (int n : numbers) {
        out << n << ' ';
    }
    return out.str();
}

class Section : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        clip = dir->filePath(QStringLiteral("numbered.mp4")).toStdString();
        made = clips::makeNumberedClip(clip, kPictures, 25);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(made) << "ffmpeg could not make the numbered clip";
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
        // The section's keys are the window's shortcuts, which need it active.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
    }
    void TearDown() override { window.reset(); }

    SourceControl& sources() { return view->sources(); }

    // The numbers the trail's pictures show, newest first, and their time stamps.
    std::vector<int> trail(std::vector<double>* stamps = nullptr) {
        std::vector<int> numbers;
        TrailRenderer& renderer = *view->renderer();
        EXPECT_TRUE(RendererHooks::displayLink(renderer)->run(
            [&] {
                RendererHooks::forEachTrailFrame(renderer, [&](const FrameTexture& t) {
                    std::vector<unsigned char> pixels(static_cast<size_t>(t.width()) * t.height() *
                                                      4);
                    glBindTexture(GL_TEXTURE_2D, t.name());
                    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                    glBindTexture(GL_TEXTURE_2D, 0);
                    numbers.push_back(clips::numberInRow(
                        pixels.data() + static_cast<size_t>(t.height() / 2) * t.width() * 4,
                        t.width()));
                    if (stamps) {
                        stamps->push_back(t.pts);
                    }
                });
            },
            20000));
        return numbers;
    }

    // Waits for the trail to hold exactly these pictures, newest first, a trail newer than the
    // last one seen.
    void expectTrail(const std::vector<int>& want) {
        std::vector<int> got;
        std::vector<double> stamps;
        const bool reached = QTest::qWaitFor(
            [&] {
                stamps.clear();
                got = trail(&stamps);
                return got == want && !stamps.empty() && stamps.front() > lastFront;
            },
            20000);
        EXPECT_TRUE(reached) << "trail " << describe(got) << "instead of " << describe(want);
        if (!stamps.empty()) {
            lastFront = stamps.front();
        }
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view, k, modifiers);
    }
    void sectionKey(Qt::Key k) { key(k, Qt::ControlModifier | Qt::ShiftModifier); }

    // The clip, paused, its trail `length` long, with the section from picture `first` to
    // `last` set with the keys at the picture in front; with no end set (`withEnd` false) it
    // runs to the movie's end.
    void openWithSection(uint32_t length, int first = 125, int last = 129, bool withEnd = true) {
        ASSERT_TRUE(sources().openMovie(QString::fromStdString(clip)))
            << view->failures().last().toStdString();
        view->renderer()->changeLook([&](TrailLook& look) { look.length = length; });
        key(Qt::Key_Space);
        ASSERT_EQ(sources().movie()->rate(), 0.0f);
        key(Qt::Key_Home);
        expectTrail({0});
        sources().jumpBy(first * kFrame);
        expectTrail(tail(first, length));
        QSignalSpy changed(&sources(), &SourceControl::sectionChanged);
        sectionKey(Qt::Key_A);
        if (withEnd) {
            for (int n = first + 1; n <= last; ++n) {
                key(Qt::Key_Right);
                expectTrail(tail(n, length));
            }
            sectionKey(Qt::Key_B);
        }
        EXPECT_EQ(changed.count(), withEnd ? 2 : 1);
        const auto section = sources().section();
        ASSERT_TRUE(section);
        EXPECT_NEAR(section->first, first * kFrame, 1e-3);
        EXPECT_NEAR(section->second, withEnd ? last * kFrame : kPictures * kFrame, 1e-3);
    }
    // The pictures up to `front`, newest first, as many as the trail holds.
    static std::vector<int> tail(int front, uint32_t length) {
        std::vector<int> numbers;
        for (int n = front; n >= 0 && numbers.size() < length; --n) {
            numbers.push_back(n);
        }
        return numbers;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline std::string clip;
    static inline bool made = false;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
    double lastFront = -1e300;
};

// Paused: after the end comes the start, the trail going on across the loop point; before the
// start comes the end; Home is the section's start.
TEST_F(Section, StepsAndHomeStayInside) {
    ASSERT_NO_FATAL_FAILURE(openWithSection(5));
    key(Qt::Key_Right);
    expectTrail({125, 129, 128, 127, 126});
    // The info panel shows the section beside the position.
    auto* field = window->infoPanel()->findChild<QLineEdit*>(QStringLiteral("positionField"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return field->text() ==
                   QStringLiteral(
                       "00:00:05.00 / 00:00:08.00 at 1\u00d7, section 00:00:05.00 to "
                       "00:00:05.16");
        },
        20000))
        << field->text().toStdString();
    key(Qt::Key_Right);
    expectTrail({126, 125, 129, 128, 127});
    key(Qt::Key_Left);
    expectTrail({125, 124, 123, 122, 121});
    key(Qt::Key_Left);
    expectTrail({129, 128, 127, 126, 125});
    // From the menu too, and steps back counted on from one still on its way.
    auto* back = window->findChild<QAction*>(QStringLiteral("actionStepBack"));
    ASSERT_TRUE(back);
    back->trigger();
    back->trigger();
    expectTrail({127, 126, 125, 124, 123});
    key(Qt::Key_Home);
    expectTrail({125, 124, 123, 122, 121});
    // A jump goes round the section: 60 s on from its start is a whole number of its passes.
    key(Qt::Key_Right, Qt::ShiftModifier);
    expectTrail({125, 124, 123, 122, 121});
    // Cleared, the movie goes on past the old end.
    sectionKey(Qt::Key_X);
    EXPECT_FALSE(sources().section());
    for (int n = 126; n <= 130; ++n) {
        key(Qt::Key_Right);
    }
    expectTrail({130, 129, 128, 127, 126});
}

// Playing, the section loops seamlessly: every trail seen holds the section's pictures in
// their order round the loop point, one picture's time apart on the clock; also for a section
// that runs to the movie's end. A busy machine's display may pass a picture over as late (the
// frame queue says which); a loop point is still crossed whole.
TEST_F(Section, PlaysRoundTheLoopPointWithoutAHole) {
    constexpr uint32_t kLength = 12;
    constexpr double kSpeed = 0.5;
    const struct {
        const char* what;
        int first, last;
        bool withEnd;
    } cases[] = {{"both ends set", 125, 129, true}, {"the start alone", 195, 199, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lastFront = -1e300;
        ASSERT_NO_FATAL_FAILURE(openWithSection(kLength, c.first, c.last, c.withEnd));
        // At half speed, as the loop tests of the sources play: a busy machine's decoder (or
        // one under a sanitizer) has time to seek back before the section's start is due.
        sources().setSpeed(kSpeed);
        key(Qt::Key_Space);
        const auto before = [&c](int n) { return n == c.first ? c.last : n - 1; };
        // Loop points crossed, and those crossed with no picture passed over as late.
        int loopsSeen = 0;
        int wholeLoops = 0;
        std::vector<int> got;
        const bool looped = QTest::qWaitFor(
            [&] {
                std::vector<double> stamps;
                got = trail(&stamps);
                const std::vector<int64_t> late = view->renderer()->frameQueue().passedOver();
                // The oldest ones may be from before the section was set; those after the
                // first loop point inside it are the section's.
                size_t inside = 0;
                while (inside < got.size() && got[inside] >= c.first && got[inside] <= c.last) {
                    ++inside;
                }
                for (size_t i = 1; i < inside; ++i) {
                    const auto missing = clips::missingAsLate(got[i - 1], got[i], before, late);
                    EXPECT_TRUE(missing) << "a hole in " << describe(got);
                    if (missing) {
                        EXPECT_NEAR(stamps[i - 1] - stamps[i], (*missing + 1) * kFrame, 1e-3)
                            << describe(got);
                    }
                    if (got[i - 1] < got[i] && i + 5 < inside) {
                        ++loopsSeen;
                        wholeLoops += missing == 0;
                    }
                }
                return got.size() == kLength && inside == kLength && loopsSeen >= 3 &&
                       wholeLoops >= 1;
            },
            20000);
        EXPECT_TRUE(looped) << "trail " << describe(got) << "after " << loopsSeen
                            << " loop points, " << wholeLoops << " with nothing passed over";
        EXPECT_EQ(sources().movie()->rate(), static_cast<float>(kSpeed));
    }
}

// An end before the start, or a section outside the movie, is refused with a message and
// changes nothing.
TEST_F(Section, RefusedSectionsSayWhyAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(openWithSection(5));
    const auto before = sources().section();
    QSignalSpy changed(&sources(), &SourceControl::sectionChanged);
    const struct {
        const char* what;
        double start, end;
        const char* said;
    } cases[] = {
        {"the end before the start", 3.0, 2.0, "would come before its start"},
        {"past the movie's end", 2.0, 9.0, "is not within the movie"},
        {"before its start", -1.0, 2.0, "is not within the movie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(sources().setSection(c.start, c.end));
        EXPECT_TRUE(view->failures().last().contains(QString::fromLatin1(c.said)))
            << view->failures().last().toStdString();
        EXPECT_EQ(sources().section(), before);
    }
    // With the key: the end set at a picture before the start (a place the section's own
    // steps never lead to, as the timeline's click does).
    sources().movie()->goTo(4.0, 5);
    expectTrail({100, 99, 98, 97, 96});
    sectionKey(Qt::Key_B);
    EXPECT_TRUE(view->failures().last().contains(QStringLiteral("would come before its start")))
        << view->failures().last().toStdString();
    EXPECT_EQ(sources().section(), before);
    EXPECT_EQ(changed.count(), 0);
}

// Export Movie offers the section, chosen, and writes only its pictures.
TEST_F(Section, TheExportDialogOffersTheSection) {
    ASSERT_NO_FATAL_FAILURE(openWithSection(5));
    window->findChild<QAction*>(QStringLiteral("actionExportMovie"))->trigger();
    const auto dialog = [&](const char* name) {
        QDialog* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                found = window->findChild<QDialog*>(QLatin1String(name));
                return found && found->isVisible();
            },
            20000))
            << name;
        return found;
    };
    QDialog* options = dialog("exportDialog");
    ASSERT_TRUE(options);
    auto* part = options->findChild<QComboBox*>(QStringLiteral("partBox"));
    ASSERT_TRUE(part);
    ASSERT_EQ(part->count(), 2);
    EXPECT_EQ(part->currentText(), QStringLiteral("The section, 00:00:05.00 to 00:00:05.16"));
    options->findChild<QComboBox*>(QStringLiteral("sizeBox"))->setCurrentIndex(3);
    options->accept();
    auto* save = qobject_cast<QFileDialog*>(dialog("exportFileDialog"));
    ASSERT_TRUE(save);
    const QString target = dir->filePath(QStringLiteral("section.mp4"));
    save->setDirectory(dir->path());
    auto* name = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("section.mp4"));
    QSignalSpy ended(&view->exports(), &ExportControl::exportEnded);
    static_cast<QDialog*>(save)->accept();
    ASSERT_TRUE(ended.wait(60000)) << view->failures().last().toStdString();
    ASSERT_TRUE(ended.first().first().toBool()) << view->failures().last().toStdString();

    std::vector<int> written;
    std::string error;
    std::unique_ptr<ExportDecoder> decoder = ExportDecoder::open(target.toStdString(), &error);
    ASSERT_TRUE(decoder) << error;
    decoder->start(1, 8192, nullptr);
    while (PicturePtr p = decoder->next()) {
        written.push_back(
            clips::numberInRow(p->data + static_cast<size_t>(p->height / 2) * p->stride, p->width));
        decoder->recycle(std::move(p));
    }
    EXPECT_EQ(written, (std::vector<int>{125, 126, 127, 128, 129})) << describe(written);
}

// The section goes with the movie: a new one has none.
TEST_F(Section, ANewMovieHasNone) {
    ASSERT_NO_FATAL_FAILURE(openWithSection(5));
    QSignalSpy changed(&sources(), &SourceControl::sectionChanged);
    ASSERT_TRUE(sources().openMovie(QString::fromStdString(clip)));
    EXPECT_FALSE(sources().section());
    EXPECT_FALSE(sources().movie()->section());
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace corvinel
