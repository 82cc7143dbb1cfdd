#include "imglib/jp2_header.h"

#include <array>

#include "imglib/byte_reader.h"

namespace OrbImgUt {

namespace {

constexpr uint32_t BoxType(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}
constexpr uint16_t kMaxComponents = 16384;

struct Box {
    uint32_t type = 0;
    uint64_t data = 0;  // where its contents start
    uint64_t end = 0;   // one past its last byte; the end of the data for a box of length 0
};

// The box at `pos`, inside a parent that ends at `limit`. False when its length is not a box's or it
// does not fit its parent (a last box may claim more than the file holds: its end is then the data's).
// A box ends at least 8 bytes on, so a walk from box to box ends with its parent, whatever it holds.
bool ReadBox(ByteReader& in, uint64_t pos, uint64_t limit, Box& box, std::string& why) {
    if (!in.Seek(pos) || limit - pos < 8) {
        why = "JPEG-2000 header cut short";
        return false;
    }
    uint64_t length = in.U32BE();
    box.type = in.U32BE();
    uint64_t header = 8;
    if (length == 1) {
        length = uint64_t(in.U32BE()) << 32;
        length |= in.U32BE();
        header = 16;
    } else if (length == 0) {
        length = limit - pos;
    }
    if (in.Short()) {
        why = "JPEG-2000 header cut short";
        return false;
    }
    if (length < header) {
        why = "JP2 box length invalid";
        return false;
    }
    if (header > limit - pos) {
        why = "JPEG-2000 header cut short";
        return false;
    }
    box.data = pos + header;
    box.end = length > limit - pos ? limit : pos + length;
    return true;
}

// The image header box's picture, from inside the "jp2h" box; nothing when it has none.
bool ReadImageHeader(ByteReader& in, const Box& jp2h, Jp2Header& h, std::string& why) {
    uint64_t pos = jp2h.data;
    while (pos < jp2h.end) {
        Box box;
        if (!ReadBox(in, pos, jp2h.end, box, why)) return false;
        if (box.type == BoxType("ihdr")) {
            if (box.end - box.data < 14) {
                why = "JP2 image header cut short";
                return false;
            }
            in.Seek(box.data);
            h.ihdrHeight = in.U32BE();
            h.ihdrWidth = in.U32BE();
            h.ihdrComponents = in.U16BE();
            return !in.Short();
        }
        pos = box.end;
    }
    return true;
}

// Where a JP2 file's code stream starts, with its image header on the way.
bool FindCodeStream(ByteReader& in, Jp2Header& h, std::string& why) {
    const uint64_t size = in.Size();
    uint64_t pos = 0;
    while (pos < size) {
        Box box;
        if (!ReadBox(in, pos, size, box, why)) return false;
        if (box.type == BoxType("jp2h") && !ReadImageHeader(in, box, h, why)) return false;
        if (box.type == BoxType("jp2c")) {
            h.codeStream = box.data;
            return true;
        }
        pos = box.end;
    }
    why = "JPEG-2000 code stream missing";
    return false;
}

// The SIZ marker segment right after the code stream's SOC marker.
bool ReadSiz(ByteReader& in, Jp2Header& h, std::string& why) {
    in.Seek(h.codeStream);
    const uint16_t soc = in.U16BE(), siz = in.U16BE();
    const uint16_t lsiz = in.U16BE();
    in.Skip(2);  // Rsiz
    const uint32_t x1 = in.U32BE(), y1 = in.U32BE(), x0 = in.U32BE(), y0 = in.U32BE();
    in.Skip(16);  // tile size and offset
    const uint16_t csiz = in.U16BE();
    if (in.Short()) {
        why = "JPEG-2000 header cut short";
        return false;
    }
    if (soc != 0xFF4F || siz != 0xFF51) {
        why = "JPEG-2000 SIZ marker missing";
        return false;
    }
    if (csiz == 0 || csiz > kMaxComponents || lsiz != 38 + 3 * uint32_t(csiz)) {
        why = "JPEG-2000 SIZ marker damaged";
        return false;
    }
    if (x1 <= x0 || y1 <= y0) {
        why = "image has no pixels";
        return false;
    }
    h.width = int64_t(x1) - x0;
    h.height = int64_t(y1) - y0;
    h.components = csiz;
    return true;
}

}  // namespace

bool ReadJp2Header(ByteReader& in, Jp2Header& h, std::string& why) {
    h = {};
    std::array<uint8_t, 12> head{};
    in.Seek(0);
    in.Read(head.data(), head.size());
    if (IsJp2File(head)) {
        h.container = true;
        if (!FindCodeStream(in, h, why)) return false;
    } else if (!IsJ2kCodeStream(head)) {
        why = "not a JPEG-2000 file";
        return false;
    }
    return ReadSiz(in, h, why);
}

}  // namespace OrbImgUt
