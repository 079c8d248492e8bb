/*
 * Composes a chronophotograph from the command line's options and writes it as a PNG. The request
 * is filled first, then composed, then saved; a failure in either of the last two steps prints its
 * reason to stderr and ends with status 1.
 */
#include "app/export/ChronoCommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

#include <algorithm>
#include <cstdio>

#include "app/shell/CommandLine.h"
#include "sources/Chronophotograph.h"

namespace corvinel {

bool writeChronophotograph(const Chronophotograph& chrono, const QString& path, QString* error) {
    const Background& b = chrono.picture;
    // The image borrows the background's pixels without copying them, so chrono must outlive it.
    QImage image(b.pixels.data(), b.width, b.height, b.stride(),
                 QImage::Format_ARGB32);  // B, G, R, A bytes: the pictures' order
    if (chrono.rotation != 0) {
        // A quarter turn swaps the sides: 640 by 480 turned by 90 comes out 480 by 640.
        image = image.transformed(QTransform().rotate(chrono.rotation));
    }
    QSaveFile file(path);
    QImageWriter writer(&file, "png");
    // The order matters: commit() is reached only after a full write, and without it QSaveFile
    // drops its temporary file and leaves an earlier file at path untouched. RGB32 leaves out the
    // alpha.
    if (!file.open(QIODevice::WriteOnly) ||
        !writer.write(image.convertToFormat(QImage::Format_RGB32)) || !file.commit()) {
        *error = QCoreApplication::translate("Export", "Could not write \u201c%1\u201d: %2.")
                     .arg(path, writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                             : file.errorString());
        return false;
    }
    return true;
}

int runChrono(const CommandLine& line) {
    ChronoRequest request;
    request.movie = line.files.first().toStdString();
    request.recordedRate = line.rate;
    request.stride = line.chronoOptions.stride;
    request.fading = line.chronoOptions.fading;
    request.sensitivity = line.exportOptions.sensitivity;
    // The part of the movie, from --from-time and --to-time.
    request.from = std::max(0.0, line.exportOptions.fromTime);
    // Passed on as given, even when negative, whereas a start of -1 becomes 0.
    request.to = line.exportOptions.toTime;
    std::string why;
    const std::unique_ptr<Chronophotograph> chrono = composeChronophotograph(request, &why);
    if (!chrono) {
        std::fprintf(stderr, "corvinel: %s\n", why.c_str());
        return 1;
    }
    const QString target = QFile::decodeName(line.chronoOptions.target);
    QString error;
    if (!writeChronophotograph(*chrono, target, &error)) {
        std::fprintf(stderr, "corvinel: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "corvinel: %s\n",
                 QCoreApplication::translate("Export", "wrote %1: %2 pictures over the background")
                     .arg(target)
                     .arg(chrono->laidOver)
                     .toLocal8Bit()
                     .constData());
    return 0;
}

}  // namespace corvinel
