#pragma once
// How a pattern file is decoded for what it is drawn as: no larger than what both of its sides
// must keep.
#include <cstdint>
#include <memory>

namespace OrbImgUt {
class TDibImg;
struct PreparedLoad;
}  // namespace OrbImgUt

namespace pattern_decodes {

// The box a w x h picture is reduced into so that both of its sides keep at least `side`: the
// shorter side becomes `side`, the other follows the aspect. 0 x 0 (not reduced) when a side is
// that short already.
struct Box {
    int32_t w = 0, h = 0;
};
Box BoxKeeping(int64_t w, int64_t h, int side);

// Decodes load's file keeping `side` (0: the whole picture). JPEG and JPEG-2000, which decode less
// for a smaller picture, have their size read from the header first and decode reduced to what
// keeps the side; the other formats decode whole (see Reduce). False when the file does not read
// or when the load is told to stop; safe on any thread.
bool Decode(const OrbImgUt::PreparedLoad& load, int side, std::unique_ptr<OrbImgUt::TDibImg>& img);

// The picture averaged down (halftone) to the smallest size that keeps `side`; unchanged when it
// is that small already. False when memory runs out or the job is told to stop.
bool Reduce(std::unique_ptr<OrbImgUt::TDibImg>& img, int side);

}  // namespace pattern_decodes
