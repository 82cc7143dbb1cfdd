#include "imglib/jp2_reader.h"

#include <algorithm>
#include <array>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/child_load.h"
#include "imglib/jp2_coding.h"
#include "imglib/ppm_reader.h"
#include "imglib/sun_reader.h"

namespace OrbImgUt {

namespace {

// The load's input as the code stream's reader asks for it; once the load is stopped it reads nothing.
class ReaderSource final : public Jp2Source {
public:
    explicit ReaderSource(ByteReader& in) : m_in(in) {}
    uint64_t Size() const override { return m_in.Size(); }
    size_t ReadAt(uint64_t pos, uint8_t* out, size_t n) const override {
        return m_in.Seek(pos) ? m_in.ReadUpTo(out, n) : 0;
    }
    uint64_t HeldBytes() const override { return 0; }

private:
    ByteReader& m_in;
};

}  // namespace

bool LoadJp2(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    Jp2Header h;
    if (!ReadJp2Header(in, h, why)) {
        StopsHere(in, why);
        return false;
    }
    // The picture it would make is checked before a child is started for it; the child's picture
    // memory is sized from it.
    const ReducedSize size = ReduceToFit(h.width, h.height, job.maxW, job.maxH);
    if (!CheckSourceSize(h.width, h.height, why) || !CheckPictureSize(job, size.w, size.h, 24, why)) return false;
    if (job.infoOnly) {
        img.FileWidth = int32_t(h.width);
        img.FileHeight = int32_t(h.height);
        return true;
    }
    // What the child will take, from the main header: a file or coding that the child would decline
    // starts none, and the others wait for room among the children (child_memory.h).
    Jp2Plan plan;
    if (!PlanJp2Decode(ReaderSource(in), job.maxW, job.maxH, job.maxPictureBytes, h.codeStream, plan, why, false)) {
        StopsHere(in, why);
        return false;
    }
    // The library decodes a tile without a read in between, for seconds at a camera's size, which
    // only ending a process can stop; and a file that crashes or hangs the library ends the child alone.
    return LoadInChild(in, job, h.codeStream, size.w, size.h, plan.takes, img, why);
}

Jp2Content Jp2ContentOf(std::span<const uint8_t> head) {
    if (IsJ2kCodeStream(head)) return Jp2Content::Picture;
    if (!IsJp2File(head)) return Jp2Content::None;
    // The file type box follows the signature: its length, "ftyp", then the brand.
    const auto at = [&](size_t i, const char* four) {
        return head.size() >= i + 4 && std::equal(four, four + 4, head.begin() + long(i));
    };
    return at(16, "ftyp") && (at(20, "mjp2") || at(20, "mj2s")) ? Jp2Content::Motion : Jp2Content::Picture;
}

bool LoadDetected(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    std::array<uint8_t, 12> head{};
    in.Seek(0);
    in.Read(head.data(), head.size());
    in.Seek(0);
    if (IsPnm(head)) return LoadPnm(in, job, img, why);
    if (IsSunRaster(head)) return LoadSunRaster(in, job, img, why);
    if (IsJp2File(head) || IsJ2kCodeStream(head)) return LoadJp2(in, job, img, why);
    why = "unknown image format";
    return false;
}

}  // namespace OrbImgUt
