#pragma once
// How a pattern file is decoded for what it is drawn as: reduced while loading to no more than
// what both of its sides must keep, and once however many patterns at one time name the file.
#include <QStringList>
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

// A decode's picture: its own, or one that a decode of the same file left for it to copy.
struct Picture {
    std::unique_ptr<OrbImgUt::TDibImg> own;
    std::shared_ptr<const OrbImgUt::TDibImg> shared;
    const OrbImgUt::TDibImg& Get() const {
        if (own) return *own;
        return *shared;
    }
};

// Decodes load's file keeping `side` (0: the whole picture). JPEG and JPEG-2000, which decode less
// for a smaller picture, have their size read from the header first and decode reduced to what
// keeps the side; the other formats decode whole (see Reduce). When another decode of the same
// file is under way, it waits for that one and takes its picture if it keeps enough, else
// decodes after it. False when the file does not read (for those that waited, too), or when the
// load is told to stop; safe on any thread.
bool Decode(const OrbImgUt::PreparedLoad& load, int side, Picture& picture);

// The picture averaged down (halftone) to the smallest size that keeps `side`; unchanged when it
// is that small already. False when memory runs out or the job is told to stop.
bool Reduce(std::unique_ptr<OrbImgUt::TDibImg>& img, int side);

// While the returned object lives, the picture a decode of one of these files makes is kept for
// the decodes of the file that start later, as well as for those that wait: for a batch in which
// several patterns name one file, whichever order its jobs run in.
std::shared_ptr<void> KeepPictures(const QStringList& files);

}  // namespace pattern_decodes
