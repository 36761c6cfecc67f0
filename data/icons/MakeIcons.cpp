// Build-time tool: the desktop icons from the program's picture (the splash picture).
//   varnex_make_icons PICTURE OUT.svg OUT-48.png OUT-128.png
// The picture is centred on a square transparent canvas. The PNGs are that square scaled
// smoothly; the SVG draws the same square as rectangles, one per run of equal pixels, so it
// is the picture itself at any size (the picture is flat colours, a few hundred runs).
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <vector>

namespace
{

QImage squareCanvas(const QImage& picture)
{
    const int side = qMax(picture.width(), picture.height());
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
    return square;
}

bool writePng(const QImage& square, int size, const QString& path)
{
    const QImage scaled = square.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.save(path, "PNG");
}

struct Run {
    int x, y, width, height;
    QRgb colour;
};

bool writeSvg(const QImage& square, const QString& path)
{
    // Runs of one colour along each row, then runs with the same span and colour on the rows
    // below merged into one rectangle.
    std::vector<Run> open;
    std::vector<Run> done;
    for (int y = 0; y < square.height(); ++y) {
        std::vector<Run> row;
        for (int x = 0; x < square.width();) {
            const QRgb c = square.pixel(x, y);
            int end = x + 1;
            while (end < square.width() && square.pixel(end, y) == c)
                ++end;
            if (qAlpha(c) != 0)
                row.push_back({x, y, end - x, 1, c});
            x = end;
        }
        std::vector<Run> next;
        for (Run& r : row) {
            bool merged = false;
            for (Run& o : open) {
                if (o.x == r.x && o.width == r.width && o.colour == r.colour && o.y + o.height == y) {
                    ++o.height;
                    next.push_back(o);
                    o.width = 0; // taken
                    merged = true;
                    break;
                }
            }
            if (!merged)
                next.push_back(r);
        }
        for (const Run& o : open)
            if (o.width != 0)
                done.push_back(o);
        open = next;
    }
    done.insert(done.end(), open.begin(), open.end());

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 "
        << square.width() << ' ' << square.height() << "\" shape-rendering=\"crispEdges\">\n"
        << "  <title>Varnex</title>\n";
    for (const Run& r : done) {
        out << "  <rect x=\"" << r.x << "\" y=\"" << r.y << "\" width=\"" << r.width << "\" height=\""
            << r.height << "\" fill=\"" << QColor(r.colour).name(QColor::HexRgb) << '"';
        if (qAlpha(r.colour) != 255)
            out << " fill-opacity=\"" << QString::number(qAlpha(r.colour) / 255.0, 'f', 3) << '"';
        out << "/>\n";
    }
    out << "</svg>\n";
    out.flush();
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PICTURE OUT.svg OUT-48.png OUT-128.png\n", argv[0]);
        return 2;
    }
    QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const QImage square = squareCanvas(picture.convertToFormat(QImage::Format_ARGB32));
    if (!writeSvg(square, QString::fromLocal8Bit(argv[2])) ||
        !writePng(square, 48, QString::fromLocal8Bit(argv[3])) ||
        !writePng(square, 128, QString::fromLocal8Bit(argv[4]))) {
        std::fprintf(stderr, "%s: cannot write the icons\n", argv[0]);
        return 1;
    }
    return 0;
}
