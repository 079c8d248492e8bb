// Draws the program's icon (one SVG) as the PNG sizes of the hicolor theme; run by the build,
// so that the pictures always follow the drawing and no binary is kept beside it.
// Usage: corvinel_icons ICON.svg OUTPUT-FOLDER SIZE...  (writes OUTPUT-FOLDER/SIZE.png)
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: corvinel_icons ICON.svg OUTPUT-FOLDER SIZE...\n");
        return 2;
    }
    // The drawing needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int i = 3; i < argc; ++i) {
        const int side = std::atoi(argv[i]);
        QImageReader reader(QString::fromLocal8Bit(argv[1]), "svg");
        reader.setScaledSize(QSize(side, side));
        const QImage image = reader.read();
        const QString out =
            QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(side);
        if (image.isNull() || image.size() != QSize(side, side) || !image.save(out, "PNG")) {
            std::fprintf(stderr, "corvinel_icons: no %dx%d picture of %s (%s)\n", side, side,
                         argv[1], reader.errorString().toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
