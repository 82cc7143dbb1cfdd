// The album head and companion readers on raw bytes, and the display decoding of what they read.
#include <QBuffer>
#include <cstddef>
#include <cstdint>

#include "core/album_format.h"
#include "core/album_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fuzzer's bytes are wrapped in place, and both readers below read from the same array.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        AlbumReader in(buf);
        TAlbumHead head;
        // The head is reset before reading, so fields a short input never reaches still hold set
        // values when decoded.
        ResetAlbumHead(head, 'n');
        ReadAlbumHead(in, head);
        (void)AlbumDisplayText(head.Title, head.Opts.CaptionCharset());
        (void)AlbumPathText(head.PicDir, head.Opts.CaptionCharset());
    }
    {
        // A fresh buffer starts again at offset zero, so the companion reader sees the whole input
        // rather than what the head read left.
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        AlbumReader in(buf);
        TCompanionData companion;
        ReadCompanionData(in, companion);
        (void)AlbumDisplayText(companion.FontFace, companion.Opts.CaptionCharset());
    }
    return 0;
}
