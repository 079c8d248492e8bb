// Export Movie: the build's sample movie through the export's trail, read back and compared
// with its source and with the view's own renderer fed the same frames by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/export/ExportControl.h"
#include "app/export/MovieExport.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "sources/ExportDecoder.h"
#include "support/Deadline.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

#ifdef CORVINEL_SAMPLE_MOVIE
const std::string kSample = CORVINEL_SAMPLE_MOVIE;
#else
const std::string kSample;
#endif

// What a command prints on standard output.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return text;
}

// Runs an export to its end; the message when it failed.
bool exportMovie(const ExportRequest& request, QString* error) {
    MovieExport job(request);
    if (!job.start(error)) {
        return false;
    }
    EXPECT_TRUE(deadline::waitUntil([&] { return job.finished(); }, std::chrono::seconds(120)));
    return job.result(error);
}

// Every picture of a movie, as images (ARGB32: the pictures' bytes).
std::vector<QImage> decodeAll(const std::string& path) {
    std::vector<QImage> images;
    std::string error;
    std::unique_ptr<ExportDecoder> decoder = ExportDecoder::open(path, &error);
    EXPECT_TRUE(decoder) << error;
    if (!decoder) {
        return images;
    }
    decoder->start(1, 8192, nullptr);
    while (PicturePtr p = decoder->next()) {
        QImage image(p->data, p->width, p->height, p->stride, QImage::Format_ARGB32);
        images.push_back(image.copy());
        decoder->recycle(std::move(p));
    }
    EXPECT_EQ(decoder->error(), "");
    return images;
}

// Of the luma (BT.601, as the export writes pictures below 720 lines), with the picture's
// alpha taken as coverage over black. The luma alone: the export's 4:2:0 chroma halves the
// colour's resolution, which the luma does not see.
double lumaPsnr(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return 0;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    auto luma = [](const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uint8_t* p = x.constScanLine(row);
        const uint8_t* q = y.constScanLine(row);
        for (int i = 0; i < x.width(); ++i) {
            const double d = luma(p + 4 * i) - luma(q + 4 * i);
            sum += d * d;
        }
    }
    const double mse = sum / (static_cast<double>(x.width()) * x.height());
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

class ExportMovie : public ::testing::Test {
protected:
    void SetUp() override {
        if (kSample.empty() || !QFile::exists(QString::fromStdString(kSample))) {
            GTEST_SKIP() << "no sample movie (ffmpeg missing at build time)";
        }
        ASSERT_TRUE(dir.isValid());
    }
    std::string path(const char* name) {
        return dir.filePath(QString::fromLatin1(name)).toStdString();
    }
    QTemporaryDir dir;
};

TEST_F(ExportMovie, LengthOneAtTheMovieSizeGivesBackEveryFrame) {
    ExportRequest request;
    request.movie = kSample;
    request.target = path("plain.mp4");
    QString error;
    ASSERT_TRUE(exportMovie(request, &error)) << error.toStdString();

    const std::string probe =
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=nb_read_frames,r_frame_rate,width,height -of csv=p=0 ";
    const std::string source = output(probe + "'" + kSample + "'");
    const std::string exported = output(probe + "'" + request.target + "'");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(exported, source);  // size, frame rate and frame count

    // Frame by frame against the source, as FFmpeg measures it.
    const std::string stats = path("psnr.log");
    ASSERT_EQ(std::system(("ffmpeg -v error -i '" + request.target + "' -i '" + kSample +
                           "' -lavfi psnr=stats_file='" + stats + "' -f null -")
                              .c_str()),
              0);
    QFile log(QString::fromStdString(stats));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    int frames = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const qsizetype at = line.indexOf("psnr_avg:");
        if (at < 0) {
            continue;
        }
        ++frames;
        const QByteArray value = line.mid(at + 9).split(' ').first();
        EXPECT_TRUE(value == "inf" || value.toDouble() > 35.0)
            << "frame " << frames << ": " << value.toStdString();
    }
    EXPECT_EQ(QByteArray::number(frames) + ",",
              QByteArray::fromStdString(source).split(',').value(3).trimmed() + ",");
}

TEST_F(ExportMovie, StackedFromTheSideMatchesTheTrailFedByHand) {
    // Far enough back that all six frames are in the picture.
    const Orientation side{0, 0, -8, 50, 15};
    ExportRequest request;
    request.movie = kSample;
    request.target = path("side.mp4");
    request.width = 320;
    request.height = 240;
    request.look.length = 6;
    request.from = side;
    QString error;
    ASSERT_TRUE(exportMovie(request, &error)) << error.toStdString();
    const std::vector<QImage> exported = decodeAll(request.target);
    const std::vector<QImage> source = decodeAll(kSample);
    ASSERT_EQ(exported.size(), source.size());
    ASSERT_GT(source.size(), 30u);

    // The view's renderer, the same frames handed in one by one, seen from the same side.
    MyView view;
    view.failures().setQuiet(true);
    view.resize(160, 120);
    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    ASSERT_TRUE(view.renderer()->ready() || ready.wait(20000));
    TrailRenderer& r = *view.renderer();
    RendererHooks::displayLink(r)->setManual(true);
    r.setHint(QImage());
    r.changeLook([&](TrailLook& look) {
        look.source = {static_cast<float>(source[0].width()),
                       static_cast<float>(source[0].height())};
        look.length = 6;
    });
    r.moveCamera([&](Camera& camera) {
        const TimeStamp now = TimeStamp::current();
        camera.panX(0, 0, side.z - Camera::kDefaultZ, now);
        camera.rotateX(side.longitude, side.latitude, now);
    });
    FrameProducerRef producer = r.frameQueue().attach(FrameProducer::Timing::AtOnce);
    std::vector<int> covered;
    for (size_t k = 0; k < 31; ++k) {
        const QImage& picture = source[k];
        PicturePtr p = producer->acquire(picture.width(), picture.height());
        for (int y = 0; y < picture.height(); ++y) {
            std::memcpy(p->data + y * p->stride, picture.constScanLine(y), picture.width() * 4);
        }
        p->sequence = static_cast<int64_t>(k);
        p->opaque = true;
        ASSERT_TRUE(producer->deliver(std::move(p)));
        ASSERT_TRUE(RendererHooks::displayLink(r)->tick(TimeStamp::current(), 20000));
        if (k > 6 && k % 8 != 0) {
            continue;
        }
        const QImage reference = r.renderStill(r.still(), 320, 240, &error);
        ASSERT_FALSE(reference.isNull()) << error.toStdString();
        EXPECT_GT(lumaPsnr(exported[k], reference), 32.0) << "frame " << k;
        if (k < 6) {
            int n = 0;
            for (int y = 0; y < reference.height(); ++y) {
                for (int x = 0; x < reference.width(); ++x) {
                    n += qAlpha(reference.pixel(x, y)) > 0;
                }
            }
            covered.push_back(n);
        }
    }
    // From the side, the trail grows frame by frame from one to six.
    ASSERT_EQ(covered.size(), 6u);
    for (size_t k = 1; k < covered.size(); ++k) {
        EXPECT_GT(covered[k], covered[k - 1]) << "frame " << k;
    }
    producer.reset();
}

TEST_F(ExportMovie, FailuresLeaveNoFileKeepAnEarlierOneAndTheViewPlaysOn) {
    MyView view;
    view.failures().setQuiet(true);
    view.resize(320, 240);
    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    ASSERT_TRUE(view.renderer()->ready() || ready.wait(20000));
    ASSERT_TRUE(view.sources().openMovie(QString::fromStdString(kSample)));
    auto newest = [&] {
        const std::vector<int64_t> seq = RendererHooks::trailSequences(*view.renderer());
        return seq.empty() ? int64_t{-1} : seq.front();
    };
    auto playsOn = [&] {
        const int64_t before = newest();
        return deadline::waitUntil([&] {
            QTest::qWait(5);
            return newest() > before;
        });
    };

    // Cancelled half way: the earlier file at the target is as it was, nothing else is there.
    const std::string target = path("kept.mp4");
    {
        QFile earlier(QString::fromStdString(target));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    ExportRequest request;
    request.movie = kSample;
    request.target = target;
    request.passes = 50;
    MovieExport job(request);
    QString error;
    ASSERT_TRUE(job.start(&error)) << error.toStdString();
    ASSERT_TRUE(deadline::waitUntil([&] {
        const MovieExport::Progress p = job.progress();
        return job.finished() || (p.done > 20 && p.total > 0);
    }));
    ASSERT_FALSE(job.finished());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // and the part
    job.cancel();
    ASSERT_TRUE(deadline::waitUntil([&] { return job.finished(); }));
    EXPECT_FALSE(job.result(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("\u201ckept.mp4\u201d"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("cancelled"))) << error.toStdString();
    QFile earlier(QString::fromStdString(target));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kept.mp4")});
    EXPECT_TRUE(playsOn());

    // A folder that cannot be written (its name is a plain file's, whoever runs this), and a
    // movie that is not one: told before anything starts, nothing made.
    const struct {
        std::string movie, target, named;
    } refused[] = {
        {kSample, target + "/inside.mp4", "inside.mp4"},
        {target, path("other.mp4"), "kept.mp4"},
    };
    for (const auto& c : refused) {
        ExportRequest bad = request;
        bad.movie = c.movie;
        bad.target = c.target;
        MovieExport failing(bad);
        QString why;
        EXPECT_FALSE(failing.start(&why));
        EXPECT_TRUE(why.contains(QString::fromStdString("\u201c" + c.named + "\u201d")))
            << why.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kept.mp4")});
    EXPECT_TRUE(playsOn());
}

// Export Movie… ends in startExport, which the file dialog's choice goes to: what it cannot
// write is told as its other failures are, and nothing is touched.
TEST_F(ExportMovie, TheViewDoesNotWriteOverItsMovieNorOverAPipe) {
    const QString movie = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kSample), movie));
    const std::string fifo = path("fifo.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    MyView view;
    view.failures().setQuiet(true);
    for (const std::string& target : {movie.toStdString(), fifo}) {
        SCOPED_TRACE(target);
        ExportRequest request;
        request.movie = movie.toStdString();
        request.target = target;
        EXPECT_FALSE(view.exports().startExport(request));
        EXPECT_EQ(view.exports().current(), nullptr);
        const QString name = QString::fromStdString(target).section(QLatin1Char('/'), -1);
        EXPECT_TRUE(view.failures().last().contains(QStringLiteral("\u201c%1\u201d").arg(name)))
            << view.failures().last().toStdString();
    }
    QFile copy(movie);
    QFile sample(QString::fromStdString(kSample));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && sample.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), sample.readAll());
    struct stat st {};
    EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace corvinel
