// The page reader and the page-chain walk on raw bytes. The first two bytes pick the album
// version, the next four the first page's offset; the rest is the file.
#include <QBuffer>
#include <cstddef>
#include <cstdint>

#include "core/TAlbumPage.h"
#include "core/album_format.h"
#include "core/album_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int version = data[0] | data[1] << 8;
    const int32_t first = int32_t(uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 |
                                  uint32_t(data[5]) << 24);
    QBuffer file;
    file.setData(reinterpret_cast<const char*>(data + 6), qsizetype(size - 6));
    file.open(QIODevice::ReadOnly);

    AlbumReader in(file);
    TAlbumPage page(nullptr, 'M');
    page.Read(in, version);
    for (int i = 0; i < kPageSlots; ++i)
        for (const QByteArray& line : page.Lines[i]) (void)AlbumDisplayText(line);

    std::vector<int> offs;
    WalkPageChain(file, 4, first, size_t(1) << 30, offs);
    return 0;
}
