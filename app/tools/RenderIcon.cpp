// Renders the application icon's SVG into square PNGs of the given sizes:
//   pairwick-render-icon SOURCE.svg OUTPUT_FOLDER SIZE...
// writing OUTPUT_FOLDER/pairwick-SIZE.png for each size.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SOURCE.svg OUTPUT_FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    // Rendering needs no screen; never ask for one at build time.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int nSize = QByteArray(argv[i]).toInt();
        QImage image(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString strPath = QStringLiteral("%1/pairwick-%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(nSize);
        if (!image.save(strPath)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(strPath));
            return 1;
        }
    }
    return 0;
}
