/*
 * Lists every generated image once, in a fixed order: the numbered doors, borders and frames under
 * zero-padded names, then the arrow overlay and the about picture. Each entry holds a callable
 * that renders its image only when invoked.
 */
#include "tools/lib/art_catalog.h"

#include "tools/lib/art_borders.h"
#include "tools/lib/art_doors.h"
#include "tools/lib/art_frames.h"
#include "tools/lib/art_scenes.h"

namespace art {
namespace {

// Pads to two digits, so ("FRAM", 7) gives "FRAM07".
QString Numbered(const char* stem, int n) { return QString("%1%2").arg(stem).arg(n, 2, 10, QChar('0')); }

std::vector<ArtPiece> Build() {
    std::vector<ArtPiece> all;
    for (int n = 1; n <= kDoorCount; ++n)
        all.push_back({Numbered("DOOR", n), false, [n] { return MakeDoor(n); }});
    for (int n = 1; n <= kBorderCount; ++n)
        all.push_back({Numbered("BORD", n), false, [n] { return MakeBorder(n); }});
    for (int n = 1; n <= kFrameCount; ++n)
        all.push_back({Numbered("FRAM", n), false, [n] { return MakeFrame(n); }});
    all.push_back({"ARRBKTOP", true, MakeArrowOverlay});
    all.push_back({"TSSABT", false, MakeAboutPicture});
    return all;
}

}  // namespace

const std::vector<ArtPiece>& Catalog() {
    static const std::vector<ArtPiece> all = Build();
    return all;
}

}  // namespace art
