#pragma once
// The program's own image list: the icon, the transparent button face, the players' arrow and
// media icons in six sizes each, and the empty cursor of the full-screen show. The pictures are
// PNG resources under :/orbpix/, drawn by tools/makeorbpix.
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <array>
#include <vector>

namespace OrbPix {

struct Entry {
    const char* name;
    int width, height;
    int hotX, hotY;
};

constexpr int kCount = 51;
constexpr int kTSSIcon = 0;
constexpr int kTrans = 1;
constexpr int kEmptyCursor = 44;

// Names, sizes and hot spots by index.
const std::array<Entry, kCount>& Table();

class ImageList {
public:
    ImageList();
    int Count() const { return int(m_images.size()); }
    // The image at an index; an empty image for an index out of range.
    const QImage& Get(int index) const;
    QPoint HotSpot(int index) const;
    QString Name(int index) const;
    // The index of a name (exact, case-sensitive), or -1.
    int Find(const QString& name) const;

private:
    std::vector<QImage> m_images;
};

// The list, loaded on first use; safe to call from any thread.
const ImageList& Iml();
inline const QImage& Get(int index) { return Iml().Get(index); }
// The image of a name, or an empty image.
const QImage& Get(const QString& name);
// A cursor made of an image and its hot spot.
QCursor Cursor(int index);

// The suffix that picks an image's size by the size letter: "L", "J", "H", "E", "G" or none.
QString SizeSuffix(char size);

}  // namespace OrbPix
