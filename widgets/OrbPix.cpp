/*
 * Loads the fixed table of named images once, in table order, so an index means the same entry for
 * the image, the hot spot and the name. A missing or wrongly sized picture is replaced by a
 * transparent one of the table's size, so every image has the size its entry states. An
 * out-of-range index or unknown name gives an empty image, no hot spot or an empty name rather
 * than failing.
 */
#include "widgets/OrbPix.h"

#include <QPixmap>
#include <QtDebug>

namespace OrbPix {
namespace {

// A square icon with its hot spot at 0,0.
constexpr Entry Icon(const char* name, int side) { return {name, side, side, 0, 0}; }

// Each icon comes in six sizes in the same order: no suffix, L, J, H, E and G, at 16, 19, 22, 27,
// 33 and 38 pixels. So 2 + 7 × 6 entries put emptycur at index 44, the value of kEmptyCursor. The
// number of entries must equal kCount.
constexpr std::array<Entry, kCount> kTable{{
    {"TSSIcon", 32, 32, 0, 0},
    {"Trans", 4, 4, 0, 0},
    Icon("rightRnBRB", 16), Icon("rightRnBRBL", 19), Icon("rightRnBRBJ", 22),
    Icon("rightRnBRBH", 27), Icon("rightRnBRBE", 33), Icon("rightRnBRBG", 38),
    Icon("leftRnBRB", 16), Icon("leftRnBRBL", 19), Icon("leftRnBRBJ", 22),
    Icon("leftRnBRBH", 27), Icon("leftRnBRBE", 33), Icon("leftRnBRBG", 38),
    Icon("VidStop", 16), Icon("VidStopL", 19), Icon("VidStopJ", 22),
    Icon("VidStopH", 27), Icon("VidStopE", 33), Icon("VidStopG", 38),
    Icon("VidStFo", 16), Icon("VidStFoL", 19), Icon("VidStFoJ", 22),
    Icon("VidStFoH", 27), Icon("VidStFoE", 33), Icon("VidStFoG", 38),
    Icon("VidStBk", 16), Icon("VidStBkL", 19), Icon("VidStBkJ", 22),
    Icon("VidStBkH", 27), Icon("VidStBkE", 33), Icon("VidStBkG", 38),
    // "VidResetH" is 33 pixels, not 27.
    Icon("VidReset", 16), Icon("VidResetL", 19), Icon("VidResetJ", 22),
    Icon("VidResetH", 33), Icon("VidResetE", 33), Icon("VidResetG", 38),
    Icon("VidPlyOf", 16), Icon("VidPlyOfL", 19), Icon("VidPlyOfJ", 22),
    Icon("VidPlyOfH", 27), Icon("VidPlyOfE", 33), Icon("VidPlyOfG", 38),
    {"emptycur", 32, 32, 15, 14},
    Icon("VidPlyOn", 16), Icon("VidPlyOnL", 19), Icon("VidPlyOnJ", 22),
    Icon("VidPlyOnH", 27), Icon("VidPlyOnE", 33), Icon("VidPlyOnG", 38),
}};

QImage LoadImage(const Entry& e) {
    // The name becomes the resource path; for example, Trans loads :/orbpix/Trans.png.
    const QString path = QStringLiteral(":/orbpix/%1.png").arg(QLatin1String(e.name));
    QImage img(path);
    if (img.isNull() || img.width() != e.width || img.height() != e.height) {
        qWarning("OrbPix: the image %s is missing or has the wrong size; a blank one stands in", e.name);
        img = QImage(e.width, e.height, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
    }
    // All images share one pixel format, the blank ones included.
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

const std::array<Entry, kCount>& Table() { return kTable; }

ImageList::ImageList() {
    m_images.reserve(kTable.size());
    // Appending in table order keeps m_images[i] matching kTable[i], which HotSpot and Name read
    // directly.
    for (const Entry& e : kTable) m_images.push_back(LoadImage(e));
}

const QImage& ImageList::Get(int index) const {
    // The result is returned by reference, so the empty image for an out-of-range index must live
    // for the whole run.
    static const QImage none;
    return index >= 0 && index < Count() ? m_images[size_t(index)] : none;
}

QPoint ImageList::HotSpot(int index) const {
    if (index < 0 || index >= Count()) return {};
    return {kTable[size_t(index)].hotX, kTable[size_t(index)].hotY};
}

QString ImageList::Name(int index) const {
    if (index < 0 || index >= Count()) return {};
    return QLatin1String(kTable[size_t(index)].name);
}

// A linear search of the table's names, returning -1 when none is equal.
int ImageList::Find(const QString& name) const {
    for (int i = 0; i < int(kTable.size()); ++i)
        if (name == QLatin1String(kTable[size_t(i)].name)) return i;
    return -1;
}

const ImageList& Iml() {
    // A function-local static is built once even when several threads ask at the same time.
    static const ImageList list;
    return list;
}

// An unknown name gives index -1, which Get turns into the empty image.
const QImage& Get(const QString& name) { return Iml().Get(Iml().Find(name)); }

QCursor Cursor(int index) {
    const QPoint hot = Iml().HotSpot(index);
    // For an out-of-range index, the cursor is made of an empty pixmap with its hot spot at 0,0.
    return QCursor(QPixmap::fromImage(Iml().Get(index)), hot.x(), hot.y());
}

// 'g', 'c' and 's' share the largest images, and any other letter, 'n' included, picks the
// 16-pixel set; for example, VidStop plus the suffix for 'h' gives VidStopH at 27 pixels.
QString SizeSuffix(char size) {
    switch (size) {
    case 'l': return QStringLiteral("L");
    case 'j': return QStringLiteral("J");
    case 'h': return QStringLiteral("H");
    case 'e': return QStringLiteral("E");
    case 'g':
    case 'c':
    case 's': return QStringLiteral("G");
    default: return {};
    }
}

}  // namespace OrbPix
