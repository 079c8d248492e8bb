#include "sources/LocalFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Translate.h"

namespace corvinel {

namespace {

constexpr int kBufferSize = 32 * 1024;
// Nested files open at the same time: each variant and rendition of a playlist keeps its
// current entry open.
constexpr size_t kMostOpenAtOnce = 32;
// An image sequence's pictures are read one after another, each closed before the next.
constexpr size_t kMostSequenceOpenAtOnce = 1;
// The longest name the image2 demuxer holds whole (its buffers are 1024 bytes).
constexpr size_t kLongestSequenceUrl = 1000;
// Nested opens while the input is probed: the lists a master playlist names and the first
// entries of each. A list that names itself, again and again, ends here.
constexpr int kMostProbeOpens = 128;
// The bytes of playlists read while probing, and of any one read later. The hls demuxer
// keeps up to 300 bytes for each byte of a list (a two-line variant takes 10 KB), so this
// holds it to some 150 MB, a small part of the viewer's one memory budget; a list of 10000
// entries still fits.
constexpr int64_t kPlaylistBytes = int64_t(512) << 10;
// How every playlist begins (the hls demuxer reads no other).
constexpr char kPlaylistMark[] = "#EXTM3U";
constexpr size_t kPlaylistMarkSize = sizeof kPlaylistMark - 1;

// What a message calls a file a list names: its file name, or the URL as written.
std::string shownName(const std::string& url) {
    if (url.rfind("file:", 0) == 0) {
        const size_t slash = url.find_last_of('/');
        if (slash != std::string::npos && slash + 1 < url.size()) {
            return url.substr(slash + 1);
        }
    }
    constexpr size_t kLongest = 120;
    return url.size() > kLongest ? url.substr(0, kLongest) + "\u2026" : url;
}

}  // namespace

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void stretchToRecordedRate(AVFormatContext* format, AVStream* video, double rate) {
    AVRational own = video->avg_frame_rate;
    if (own.num <= 0 || own.den <= 0) {
        own = video->r_frame_rate;
    }
    if (rate <= 0 || own.num <= 0 || own.den <= 0) {
        return;
    }
    const AVRational told = av_d2q(rate, 1000000);
    const AVRational stretch = av_div_q(own, told);
    video->time_base = av_mul_q(video->time_base, stretch);
    video->avg_frame_rate = told;
    video->r_frame_rate = told;
    if (format->duration > 0 && format->duration != AV_NOPTS_VALUE) {
        format->duration = av_rescale(format->duration, stretch.num, stretch.den);
    }
}

struct LocalFile::Impl {
    // One open file and the AVIOContext FFmpeg reads it through.
    struct File {
        Impl* owner = nullptr;
        uint64_t device = 0;  // with inode, which file it is, whatever name reached it
        uint64_t inode = 0;
        int fd = -1;                    // on the disk
        const uint8_t* data = nullptr;  // in memory
        int64_t size = 0;               // in memory; on the disk, at the open
        int64_t position = 0;
        AVIOContext* io = nullptr;

        ~File() {
            if (io) {
                av_freep(&io->buffer);
                avio_context_free(&io);
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
        bool sameAs(const File& other) const {
            return device == other.device && inode == other.inode;
        }
        bool isPlaylist() const;
    };

    AVFormatContext* format = nullptr;
    std::vector<MemoryFile> memory;  // the files in memory; empty on the disk
    bool inMemory = false;
    Stopped stopped;
    // files[0] is the input; after it the nested files open now.
    std::vector<std::unique_ptr<File>> files;
    // The run, when the input is an image sequence: then there is no input file, and every
    // file is a nested one, a picture of the run.
    std::optional<ImageSequence> sequence;
    bool probing = true;
    int probeOpens = 0;
    int64_t playlistBytes = 0;
    std::string refusal;

    ~Impl() {
        // The demuxer closes its nested files through closeNested; the input goes after it.
        avformat_close_input(&format);
        files.clear();
    }

    bool stop() const { return stopped && stopped(); }
    // Opens a file by its absolute name; false, with *why (what follows "which"), when it
    // is not one that may be read.
    bool openPath(const std::string& path, std::unique_ptr<File>* file, std::string* why);
    bool openOnDisk(const std::string& path, File* file, std::string* why);
    bool openInMemory(const std::string& path, File* file, std::string* why);
    // Keeps the first refusal's words; returns the error for FFmpeg.
    int refuse(const std::string& words, int error) {
        if (refusal.empty()) {
            refusal = words;
        }
        return error;
    }
    // Whether a playlist this long may be read now, counting it when it may.
    bool playlistFits(const File& file);
    bool start(std::unique_ptr<File> input, const std::string& url, std::string* reason);
    bool startSequence(double rate, std::string* reason);
    // Where the nested files begin in `files`.
    size_t firstNested() const { return sequence ? 0 : 1; }
    // Whether a name the demuxer asks for is a picture of the run.
    bool inSequence(const std::string& url) const;
    void setUp();

    static bool attachReader(File& file);
    static int read(void* opaque, uint8_t* buffer, int wanted);
    static int64_t seek(void* opaque, int64_t offset, int whence);
    static int interrupted(void* opaque) { return static_cast<Impl*>(opaque)->stop() ? 1 : 0; }
    static int openNested(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                          AVDictionary** options);
    static int closeNested(AVFormatContext* s, AVIOContext* pb);
};

bool LocalFile::Impl::File::isPlaylist() const {
    char head[kPlaylistMarkSize] = {};
    if (data) {
        return size >= static_cast<int64_t>(kPlaylistMarkSize) &&
               std::memcmp(data, kPlaylistMark, kPlaylistMarkSize) == 0;
    }
    return ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
           std::memcmp(head, kPlaylistMark, kPlaylistMarkSize) == 0;
}

bool LocalFile::Impl::openPath(const std::string& path, std::unique_ptr<File>* file,
                               std::string* why) {
    auto opened = std::make_unique<File>();
    opened->owner = this;
    if (!(inMemory ? openInMemory(path, opened.get(), why) : openOnDisk(path, opened.get(), why))) {
        return false;
    }
    *file = std::move(opened);
    return true;
}

bool LocalFile::Impl::openOnDisk(const std::string& path, File* file, std::string* why) {
    // What the name leads to, before anything opens it: opening a device may do something
    // (a tape rewinds, a watchdog is armed), and a pipe's open(2) waits for a writer.
    struct stat st {};
    const int where = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    const bool found = where >= 0 && ::fstat(where, &st) == 0;
    const int lookError = errno;
    if (where >= 0) {
        ::close(where);
    }
    if (!found) {
        *why =
            lookError == ENOENT || lookError == ENOTDIR
                ? translate("LocalFile", "does not exist")
                : fill(translate("LocalFile", "cannot be read (%1)"), {std::strerror(lookError)});
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? translate("LocalFile", "is a folder")
                                   : translate("LocalFile", "is not a regular file");
        return false;
    }
    // Without blocking all the same: the name may lead elsewhere by now, and a file another
    // program holds a lease on would wait for it.
    file->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file->fd < 0) {
        *why = fill(translate("LocalFile", "cannot be read (%1)"), {std::strerror(errno)});
        return false;
    }
    struct stat now {};
    if (::fstat(file->fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino) {
        *why = translate("LocalFile", "changed while it was opened");
        return false;
    }
    file->device = static_cast<uint64_t>(now.st_dev);
    file->inode = static_cast<uint64_t>(now.st_ino);
    file->size = static_cast<int64_t>(now.st_size);
    return true;
}

bool LocalFile::Impl::openInMemory(const std::string& path, File* file, std::string* why) {
    // "/N", then anything but a digit.
    size_t digits = 0;
    size_t index = 0;
    while (path.size() > 1 + digits && digits < 9 &&
           std::isdigit(static_cast<unsigned char>(path[1 + digits]))) {
        index = index * 10 + static_cast<size_t>(path[1 + digits] - '0');
        ++digits;
    }
    const bool more =
        path.size() > 1 + digits && std::isdigit(static_cast<unsigned char>(path[1 + digits]));
    if (path.empty() || path[0] != '/' || digits == 0 || more || index >= memory.size()) {
        *why = translate("LocalFile", "does not exist");
        return false;
    }
    file->device = UINT64_MAX;
    file->inode = index;
    file->data = memory[index].data;
    file->size = static_cast<int64_t>(memory[index].size);
    return true;
}

bool LocalFile::Impl::playlistFits(const File& file) {
    if (!file.isPlaylist()) {
        return true;
    }
    if (file.size > kPlaylistBytes || (probing && playlistBytes + file.size > kPlaylistBytes)) {
        return false;
    }
    if (probing) {
        playlistBytes += file.size;
    }
    return true;
}

bool LocalFile::Impl::attachReader(File& file) {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    if (!buffer) {
        return false;
    }
    file.io = avio_alloc_context(buffer, kBufferSize, 0, &file, &Impl::read, nullptr, &Impl::seek);
    if (!file.io) {
        av_free(buffer);
        return false;
    }
    return true;
}

int LocalFile::Impl::read(void* opaque, uint8_t* buffer, int wanted) {
    auto* file = static_cast<File*>(opaque);
    if (file->owner->stop()) {
        return AVERROR_EXIT;
    }
    const size_t most = static_cast<size_t>(std::max(wanted, 0));
    size_t n = 0;
    if (file->data) {
        n = std::min(most, static_cast<size_t>(file->size - file->position));
        std::memcpy(buffer, file->data + file->position, n);
    } else {
        ssize_t got = 0;
        do {
            got = ::pread(file->fd, buffer, most, file->position);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            // A file that would block (something in /proc that waits for news) is as good as
            // broken: FFmpeg's callers take EAGAIN as "ask again" and would spin.
            return errno == EAGAIN || errno == EWOULDBLOCK ? AVERROR(EIO) : AVERROR(errno);
        }
        n = static_cast<size_t>(got);
    }
    if (n == 0) {
        return AVERROR_EOF;
    }
    file->position += static_cast<int64_t>(n);
    return static_cast<int>(n);
}

int64_t LocalFile::Impl::seek(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<File*>(opaque);
    int64_t size = file->size;
    struct stat st {};
    const bool fromEnd = (whence & AVSEEK_SIZE) || (whence & ~AVSEEK_FORCE) == SEEK_END;
    if (!file->data && fromEnd && ::fstat(file->fd, &st) == 0) {
        size = static_cast<int64_t>(st.st_size);  // a file that grows as it is written
    }
    if (whence & AVSEEK_SIZE) {
        return size;
    }
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            base = file->position;
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // Memory ends at its last byte; a file on the disk may be read past where it ended.
    const int64_t most = file->data ? size - base : INT64_MAX - base;
    if (offset < -base || offset > most) {
        return AVERROR(EINVAL);
    }
    file->position = base + offset;
    return file->position;
}

int LocalFile::Impl::openNested(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                                AVDictionary**) {
    auto* d = static_cast<Impl*>(s->opaque);
    const std::string name = url ? url : "";
    const std::string shown = shownName(name);
    if (!d) {
        return AVERROR(EPERM);
    }
    if (s != d->format) {
        // A demuxer's own nested demuxer, given these callbacks: what it opens first it would
        // close with avio_close, which cannot close a reader of ours.
        return d->refuse(
            fill(translate("LocalFile",
                           "it names \u201c%1\u201d, which is named from inside another format"),
                 {shown}),
            AVERROR(EPERM));
    }
    if (d->stop()) {
        return AVERROR_EXIT;
    }
    if (flags & AVIO_FLAG_WRITE) {
        return d->refuse(
            fill(translate("LocalFile", "it names \u201c%1\u201d, which would be written"),
                 {shown}),
            AVERROR(EPERM));
    }
    if (name.rfind("file:/", 0) != 0) {
        return d->refuse(
            fill(translate("LocalFile", "it names \u201c%1\u201d, which is not a local file"),
                 {shown}),
            AVERROR(EPERM));
    }
    if (d->sequence && !d->inSequence(name)) {
        // The demuxer's own guess past the run's end (over a gap): the run ends here.
        return AVERROR(ENOENT);
    }
    const size_t most = d->sequence ? kMostSequenceOpenAtOnce : kMostOpenAtOnce;
    if (d->files.size() - d->firstNested() >= most) {
        return d->refuse(
            fill(translate("LocalFile",
                           "it names more files than can be read at once (more than %1)"),
                 {std::to_string(most)}),
            AVERROR(EMFILE));
    }
    if (d->probing && d->probeOpens >= kMostProbeOpens) {
        return d->refuse(
            fill(translate("LocalFile", "it names more files than can be read (more than %1)"),
                 {std::to_string(kMostProbeOpens)}),
            AVERROR(EMLINK));
    }
    if (d->probing) {
        ++d->probeOpens;
    }
    std::unique_ptr<File> file;
    std::string why;
    if (!d->openPath(name.substr(5), &file, &why)) {
        return d->refuse(
            fill(d->sequence ? translate("LocalFile", "its picture \u201c%1\u201d %2")
                             : translate("LocalFile", "it names \u201c%1\u201d, which %2"),
                 {shown, why}),
            AVERROR(EPERM));
    }
    for (const auto& open : d->files) {
        if (open->sameAs(*file)) {
            return d->refuse(
                open == d->files.front()
                    ? fill(translate("LocalFile", "it names itself (as \u201c%1\u201d)"), {shown})
                    : fill(translate("LocalFile", "it names \u201c%1\u201d again while reading it"),
                           {shown}),
                AVERROR(ELOOP));
        }
    }
    if (!d->playlistFits(*file)) {
        return d->refuse(
            fill(translate("LocalFile",
                           "its playlists are longer than can be read (more than %1 KiB)"),
                 {std::to_string(kPlaylistBytes >> 10)}),
            AVERROR(E2BIG));
    }
    if (!attachReader(*file)) {
        return AVERROR(ENOMEM);
    }
    *pb = file->io;
    d->files.push_back(std::move(file));
    return 0;
}

int LocalFile::Impl::closeNested(AVFormatContext* s, AVIOContext* pb) {
    auto* d = static_cast<Impl*>(s->opaque);
    if (d) {
        for (size_t i = 0; i < d->files.size(); ++i) {
            if (d->files[i]->io == pb) {
                if (i >= d->firstNested()) {
                    d->files.erase(d->files.begin() + static_cast<std::ptrdiff_t>(i));
                }
                return 0;
            }
        }
    }
    // Not one of ours: as FFmpeg's own would.
    return avio_close(pb);
}

bool LocalFile::Impl::start(std::unique_ptr<File> input, const std::string& url,
                            std::string* reason) {
    if (!playlistFits(*input)) {
        *reason = fill(
            translate("LocalFile", "it is a playlist longer than can be read (more than %1 KiB)"),
            {std::to_string(kPlaylistBytes >> 10)});
        return false;
    }
    format = avformat_alloc_context();
    if (!format || !attachReader(*input)) {
        *reason = translate("LocalFile", "out of memory");
        return false;
    }
    format->pb = input->io;
    files.push_back(std::move(input));
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    setUp();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // A playlist still being written (no end mark) is read again as it grows; one that does
    // not grow is given up after a few reads, not a thousand.
    av_dict_set(&options, "m3u8_hold_counters", "3", 0);
    av_dict_set(&options, "max_reload", "3", 0);
    const int r = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) {
        *reason = !refusal.empty()
                      ? refusal
                      : fill(translate("LocalFile", "it is not a movie file that can be read (%1)"),
                             {avError(r)});
        return false;
    }
    return true;
}

void LocalFile::Impl::setUp() {
    format->opaque = this;
    format->io_open = &Impl::openNested;
    format->io_close2 = &Impl::closeNested;
    format->interrupt_callback = {&Impl::interrupted, this};
}

bool LocalFile::Impl::inSequence(const std::string& url) const {
    const std::string folder = "file:" + sequence->folder + "/";
    if (url.size() <= folder.size() || url.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    const std::optional<int64_t> n = sequence->numberOf(url.substr(folder.size()));
    return n && *n >= sequence->first && *n <= sequence->last;
}

bool LocalFile::Impl::startSequence(double rate, std::string* reason) {
    // The pattern as the file protocol names it; image2 makes each picture's URL from it.
    const std::string url = "file:" + sequence->pattern();
    if (url.size() >= kLongestSequenceUrl) {
        *reason =
            translate("LocalFile", "its folder's name is too long to read it as an image sequence");
        return false;
    }
    const AVInputFormat* image2 = av_find_input_format("image2");
    format = avformat_alloc_context();
    if (!image2 || !format) {
        *reason = !image2 ? translate("LocalFile", "this FFmpeg reads no image sequences")
                          : translate("LocalFile", "out of memory");
        return false;
    }
    // No input of ours: the demuxer opens every picture through io_open.
    setUp();
    const AVRational exact = av_d2q(rate, 1000000);
    char frameRate[64];
    std::snprintf(frameRate, sizeof frameRate, "%d/%d", exact.num, exact.den);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    av_dict_set(&options, "pattern_type", "sequence", 0);
    av_dict_set_int(&options, "start_number", sequence->first, 0);
    av_dict_set_int(&options, "start_number_range", 1, 0);
    av_dict_set(&options, "framerate", frameRate, 0);
    // The stream's facts come with its first picture: looking further would open a file
    // for each picture of a few seconds.
    format->max_analyze_duration =
        std::max<int64_t>(1, static_cast<int64_t>(4.0 * AV_TIME_BASE / rate));
    const int r = avformat_open_input(&format, url.c_str(), image2, &options);
    av_dict_free(&options);
    if (r < 0) {
        *reason =
            !refusal.empty()
                ? refusal
                : fill(translate("LocalFile", "its pictures cannot be read as a sequence (%1)"),
                       {avError(r)});
        return false;
    }
    return true;
}

LocalFile::LocalFile() : _impl(std::make_unique<Impl>()) {}

LocalFile::~LocalFile() = default;

std::unique_ptr<LocalFile> LocalFile::open(const std::string& absolute, std::string* reason,
                                           Stopped stopped) {
    std::unique_ptr<LocalFile> input(new LocalFile());
    Impl& d = *input->_impl;
    d.stopped = std::move(stopped);
    std::unique_ptr<Impl::File> file;
    std::string why;
    if (!d.openPath(absolute, &file, &why)) {
        *reason = fill(translate("LocalFile", "it %1"), {why});
        return nullptr;
    }
    // The file protocol's way of naming it, which a playlist's entries are resolved against.
    if (!d.start(std::move(file), "file:" + absolute, reason)) {
        return nullptr;
    }
    return input;
}

std::unique_ptr<LocalFile> LocalFile::openSequence(const ImageSequence& sequence, double rate,
                                                   std::string* reason, Stopped stopped) {
    std::unique_ptr<LocalFile> input(new LocalFile());
    Impl& d = *input->_impl;
    d.stopped = std::move(stopped);
    d.sequence = sequence;
    if (!d.startSequence(rate, reason)) {
        return nullptr;
    }
    return input;
}

std::unique_ptr<LocalFile> LocalFile::openMemory(const std::vector<MemoryFile>& files,
                                                 std::string* reason, Stopped stopped) {
    std::unique_ptr<LocalFile> input(new LocalFile());
    Impl& d = *input->_impl;
    d.stopped = std::move(stopped);
    d.inMemory = true;
    d.memory = files;
    std::unique_ptr<Impl::File> file;
    std::string why;
    if (!d.openPath("/0", &file, &why)) {
        *reason = fill(translate("LocalFile", "it %1"), {why});
        return nullptr;
    }
    if (!d.start(std::move(file), "file:/0", reason)) {
        return nullptr;
    }
    return input;
}

AVFormatContext* LocalFile::format() const {
    return _impl->format;
}

void LocalFile::probed() {
    _impl->probing = false;
}

const std::string& LocalFile::refusal() const {
    return _impl->refusal;
}

}  // namespace corvinel
