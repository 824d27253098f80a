// render-app-icon: writes the application icon as PNG files at the build, for the icon theme.
//
//   render-app-icon SOURCE SIZE OUT.png [SIZE OUT.png]...
//
// SOURCE is the SVG file to render, or --drawn for the icon the window draws in code (gui/AppIcon.h);
// the tests compare the two, so the installed icon and the window's own cannot drift apart.
// Exit status 0 when every file was written, 1 when a file could not be read or written, 2 on a usage
// error.
#include "gui/AppIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <optional>
#include <string>

namespace {
constexpr int kSmallestSizePx = 1;
constexpr int kLargestSizePx = 1024;

QImage RenderSvg(QSvgRenderer& renderer, int sizePx)
{
    QImage image(sizePx, sizePx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, sizePx, sizePx));
    return image;
}

int Usage()
{
    std::fputs("usage: render-app-icon <file.svg | --drawn> <size> <out.png> [<size> <out.png>]...\n", stderr);
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (argc - 2) % 2 != 0) return Usage();
    const std::string source = argv[1];
    const bool drawn = source == "--drawn";
    // An SVG is rendered into plain images, which need no application object. The drawn icon is made
    // of pixmaps, which do: off screen, since a build or test has no display and needs none.
    std::optional<QGuiApplication> app;
    if (drawn) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app.emplace(argc, argv);
    }
    QSvgRenderer renderer;
    if (!drawn && !renderer.load(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "render-app-icon: %s is no SVG image that can be read\n", argv[1]);
        return 1;
    }
    const QIcon drawnIcon = drawn ? MakeAppIcon() : QIcon();

    for (int i = 2; i + 1 < argc; i += 2) {
        bool isNumber = false;
        const int sizePx = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || sizePx < kSmallestSizePx || sizePx > kLargestSizePx) return Usage();
        const QImage image = drawn ? drawnIcon.pixmap(sizePx, sizePx).toImage() : RenderSvg(renderer, sizePx);
        if (image.width() != sizePx || image.height() != sizePx) {
            std::fprintf(stderr, "render-app-icon: no %d px image of %s\n", sizePx, argv[1]);
            return 1;
        }
        if (!image.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[i + 1]), "PNG")) {
            std::fprintf(stderr, "render-app-icon: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
