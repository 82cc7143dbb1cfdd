// Renders every texture image of the program onto one PNG sheet for a look at the art:
// contactsheet OUT.png [FOLDER]. Without a folder the images come from the program's resources.
// Frames are also shown assembled round a picture the way the gallery puts the pieces together,
// and the door overlay over a door and over a checkerboard that shows its transparency.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "tools/lib/art_catalog.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"contactsheet OUT.png [FOLDER]"};

QImage Load(const QString& folder, const art::ArtPiece& piece) {
    const QString base = folder.isEmpty() ? QStringLiteral(":/textures") : folder;
    return QImage(QDir(base).filePath(piece.FileName()));
}

void Label(QPainter& p, int x, int y, const QString& text) {
    p.setPen(QColor(230, 230, 230));
    p.drawText(x, y, text);
}

void Checkerboard(QPainter& p, const QRect& r) {
    for (int y = r.top(); y < r.bottom(); y += 12)
        for (int x = r.left(); x < r.right(); x += 12)
            p.fillRect(QRect(x, y, 12, 12).intersected(r), ((x + y) / 12) % 2 ? QColor(200, 200, 200) : QColor(120, 120, 120));
}

// The gallery's assembly: the corner square at each corner turned by quarters, the side piece repeated
// along each bar, its outer edge (the top of the piece) outwards.
void DrawFramed(QPainter& p, const QRectF& photo, qreal fw, const QImage& frame) {
    const int h = frame.height();
    const QImage corner = frame.copy(0, 0, h, h), side = frame.copy(h, 0, frame.width() - h, h);
    QLinearGradient g(photo.topLeft(), photo.bottomRight());
    g.setColorAt(0, QColor(70, 110, 160));
    g.setColorAt(0.55, QColor(200, 170, 110));
    g.setColorAt(1, QColor(60, 90, 50));
    p.fillRect(photo, g);
    for (int k = 0; k < 4; ++k) {
        p.save();
        p.translate(photo.center());
        p.rotate(90.0 * k);
        const qreal w = k % 2 ? photo.height() : photo.width(), ht = k % 2 ? photo.width() : photo.height();
        const QRectF bar(-w / 2, -ht / 2 - fw, w, fw);
        p.setClipRect(bar);
        for (qreal x = bar.left(); x < bar.right(); x += 2 * fw)
            p.drawImage(QRectF(x, bar.top(), 2 * fw, fw), side);
        p.setClipping(false);
        p.drawImage(QRectF(-w / 2 - fw, -ht / 2 - fw, fw, fw), corner);
        p.restore();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3 || tooluse::AnyOption(args.mid(1))) return tooluse::Wrong(kUsage);
    const QString folder = args.size() > 2 ? args[2] : QString();
    QImage sheet(1900, 2400, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 44));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);

    int missing = 0, door = 0, border = 0, frame = 0;
    QImage overlay, firstDoor;
    for (const art::ArtPiece& piece : art::Catalog()) {
        const QImage img = Load(folder, piece);
        if (img.isNull()) {
            std::fprintf(stderr, "contactsheet: cannot read %s\n", qPrintable(piece.FileName()));
            ++missing;
            continue;
        }
        const QString label = QString("%1  %2x%3").arg(piece.name).arg(img.width()).arg(img.height());
        if (piece.name.startsWith("DOOR")) {
            // Each door texture repeats twice up the door, as the gallery draws it.
            const int x = 20 + (door % 6) * 280, y = 30 + (door / 6) * 400;
            p.drawImage(QRect(x, y, 240, 160), img);
            p.drawImage(QRect(x, y + 160, 240, 160), img);
            Label(p, x, y + 340, label);
            if (door++ == 0)
                firstDoor = img;
        } else if (piece.name.startsWith("BORD")) {
            const int x = 20, y = 830 + border * 58;
            p.drawImage(QRect(x, y, 520, 40), img);
            p.drawImage(QRect(x + 520, y, 520, 40), img);
            Label(p, x + 1060, y + 25, label);
            ++border;
        } else if (piece.name.startsWith("FRAM")) {
            const int col = frame % 4, row = frame / 4;
            const int x = 20 + col * 420, y = 1370 + row * 250;
            p.drawImage(QRect(x, y, 384, 128), img);
            DrawFramed(p, QRectF(x + 60, y + 150, 150, 60), 18, img);
            DrawFramed(p, QRectF(x + 270, y + 140, 50, 70), 10, img);
            Label(p, x, y + 236, label);
            ++frame;
        } else if (piece.name == "ARRBKTOP") {
            overlay = img;
        } else {
            p.drawImage(QRect(1240, 830, 256, 256), img);
            Label(p, 1240, 1105, label);
        }
    }
    if (!overlay.isNull()) {
        const QRect board(1530, 830, overlay.width() + 20, overlay.height() + 20);
        Checkerboard(p, board);
        p.drawImage(board.topLeft() + QPoint(10, 10), overlay);
        Label(p, board.left(), board.bottom() + 20, QString("ARRBKTOP  %1x%2").arg(overlay.width()).arg(overlay.height()));
        if (!firstDoor.isNull()) {
            QImage composed = firstDoor.convertToFormat(QImage::Format_RGB32);
            QPainter dp(&composed);
            dp.drawImage((composed.width() - overlay.width()) / 2, composed.height() - overlay.height(), overlay);
            dp.end();
            p.drawImage(QRect(1530, board.bottom() + 40, 200, 200), composed);
        }
    }
    p.end();
    if (!sheet.save(args[1], "PNG")) {
        std::fprintf(stderr, "contactsheet: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return missing == 0 ? 0 : 1;
}
