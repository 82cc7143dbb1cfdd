// Generation of a gallery: style, counts and bounds, the photo cursor, texture picks, doors,
// repeat counts and the start view.
#include <algorithm>
#include <cmath>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "gallery/TGallery.h"
#include "platform/random_source.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr char kRandomImage = 'o';
constexpr int kDoorImages = 12, kBorderImages = 9, kFrameImages = 13;

// Restores a flag when the scope ends, whichever way it ends.
class FlagRestore {
public:
    // Remembers both the referenced flag and its value at construction, so the destructor can put
    // that value back on every return path of Generate, including its early false returns.
    explicit FlagRestore(bool& flag) : m_flag(flag), m_was(flag) {}
    ~FlagRestore() { m_flag = m_was; }

private:
    bool& m_flag;
    bool m_was;
};

// "Random Image" steps to the image after the one shown last (pick is 0-based), back to the
// first past the end.
char NextInTurn(int lastPick, int count) {
    // lastPick is 0-based, so the image shown last is number lastPick + 1 and the next is lastPick
    // + 2. For example, lastPick 4 with count 12 gives 6, and lastPick 11 gives 13, which is past
    // the end, so the result is 1. A lastPick of -2 or lower also gives 1.
    const int next = lastPick + 2;
    return char(next >= 1 && next <= count ? next : 1);
}

}  // namespace

bool TGallery::Generate(bool newStyle, bool previous, bool resync) {
    // Only the OpenGL renderer builds anew on empty meshes: the Direct3D reset releases them
    // and must still rebuild the same gallery.
    const bool noMeshes = m_axes == gallery::Axes::OpenGL && !HasMeshes();
    // A style outside the known range, a gallery with nothing hung yet, or OpenGL meshes that are
    // gone all force a full new gallery, whatever the caller asked for.
    if (Style < kRectangular || Style > kTower || HungCount == 0 || noMeshes) newStyle = true;
    FreePictures(false);
    if (resync) {
        // A page that cannot be read stops generation here, before HungCount or Placement are
        // touched.
        if (HungCount > 0 && !Pictures.empty() && !ResyncToFirstPicture()) return false;
        HungCount = 0;
        AllHung = false;
        Placement.angle = 0;
        Placement.y = FloorY + 0.5f;
    }
    FlagRestore input(m_core->InputOn);
    m_core->InputOn = false;
    // Unit has to be set before CountsAndBounds, which sizes the Corridor's width and the
    // Billboards square from it.
    Unit = m_core->GalOpts.ViewDistance();

    if (newStyle) {
        ChooseStyle();
        // DirSign is drawn before CountsAndBounds because the Labyrinth layout is built from it.
        DirSign = m_core->Rng().Random(2) == 1 ? 1 : -1;
        // Both heights are reset first because the Tower case of CountsAndBounds overwrites one of
        // them.
        CeilY = 1.5f;
        FloorY = -1.5f;
        CountsAndBounds();
        Cam = gallery::Camera{};
        // StepBack counts HungCount among the pictures to walk back over, so HungCount must be
        // zeroed only after it.
        if (previous) StepBack();
        HungCount = 0;
        Placement.angle = 0;
        Placement.y = FloorY + 0.5f;
        // Each pick may still be kRandomImage at this point; PickTextures turns it into a concrete
        // image number.
        DoorPick = char(m_album->Opts.DoorChoice());
        BorderPick = char(m_album->Opts.BorderChoice());
        FramePick = char(m_album->Opts.FrameChoice());
    }
    AllHung = false;
    // A new gallery gives back the textures of the old one's pictures; a reset keeps them for
    // the same photographs.
    if (newStyle)
        for (auto& pict : Pictures) FreePictureTextures(*pict);
    // The decode look-ahead restarts from the cursor as it now stands (rewound by resync or
    // StepBack), then queues up to the pictures still to hang.
    RestartDecodes();
    PlanDecodes(PictureTotal() - HungCount);
    PickTextures();
    // PlaceDoors needs the bounds from CountsAndBounds and the heights, so it comes after both.
    PlaceDoors();
    if (!m_album->Opts.Alternate()) RoleShift = 0;
    else if (newStyle && ++RoleShift > 2) RoleShift = 0;
    // The repeat counts must be set before BuildMeshes, which reads RepX, RepY, RepZ and the
    // border repeats.
    SetRepeats();
    if (!BuildMeshes()) return false;
    TourTarget = -1;
    // A negative ViewSecs counts as 0; for example, 5 seconds gives 5000 ms for both ViewTime and
    // DwellCount.
    ViewTime = DwellCount = uint32_t(std::max(0, m_core->GalOpts.ViewSecs())) * 1000u;
    TourEndSeen = false;
    SetStartView();
    if (m_axes == gallery::Axes::OpenGL) SetViewport();
    UpdateView();
    return true;
}

bool TGallery::ResyncToFirstPicture() {
    const GalPlacement& first = Pictures.front()->Place;
    if (CursorPage != first.page) {
        if (!ReadWorkingPage(first.page)) return false;
    } else if (m_album && first.page == m_album->CurPageNo) {
        CopyCurrentPage();
    }
    CursorPage = first.page;
    // One slot before the first picture, because stepping to the next photo moves the slot on
    // before it looks, so the first step lands on that picture's own slot.
    CursorSlot = first.slot - 1;
    return true;
}

void TGallery::ChooseStyle() {
    int enabled[6];
    int count = 0;
    // Collects the enabled styles in enum order; count ends as the number of styles that are
    // switched on.
    for (int s = kRectangular; s <= kTower; ++s)
        if (m_core->GalOpts.StyleEnabled(s)) enabled[count++] = s;
    if (count == 0) {
        Style = kRectangular;
        return;
    }
    if (m_core->GalOpts.Sequence() != 0) {
        // In sequence mode the style after the current one is used, wrapping round: with
        // Rectangular, Rotunda and Tower enabled and Style Tower, the index goes (2 + 1) % 3 = 0,
        // giving Rectangular. If the current style is not enabled, the choice falls through to a
        // random pick.
        const int* at = std::find(enabled, enabled + count, Style);
        if (at != enabled + count) {
            Style = enabled[(at - enabled + 1) % count];
            return;
        }
    }
    Style = enabled[m_core->Rng().Random(count)];
}

void TGallery::CountsAndBounds() {
    platform::RandomSource& rng = m_core->Rng();
    const int lo = m_core->GalOpts.MinPhotos(), hi = m_core->GalOpts.MaxPhotos();
    // The number of pairs falls between lo/2 and hi/2; for example, lo 6 and hi 10 give 3 plus a
    // draw from Random(3).
    auto pairs = [&] { return lo / 2 + rng.Random(hi / 2 - lo / 2 + 1); };
    auto photos = [&] { return lo + rng.Random(hi - lo + 1); };
    auto square = [this](float r) {
        MaxX = MaxZ = r;
        MinX = MinZ = -r;
    };
    PictCount2 = 0;
    WallCount = 1;
    switch (Style) {
    case kRectangular: {
        // Two independent quarter counts: k1 sets the two x walls and k2 the two z walls. With
        // pictures 3 apart and 2 in from the corners, a wall of k pairs is 3k + 1 long; k1 = 2
        // gives MaxX = 3.5.
        const int k1 = lo / 4 + rng.Random(hi / 4 - lo / 4 + 1);
        const int k2 = lo / 4 + rng.Random(hi / 4 - lo / 4 + 1);
        PictCount2 = 2 * k1;
        PictCount = 2 * k2;
        MaxX = float(3 * k1 + 1) * 0.5f;
        MaxZ = float(3 * k2 + 1) * 0.5f;
        MinX = -MaxX;
        MinZ = -MaxZ;
        WallCount = 4;
        break;
    }
    case kCorridor: {
        const int k = pairs();
        PictCount = 2 * k;
        MaxZ = float(3 * k + 1) * 0.5f;
        MinZ = -MaxZ;
        MaxX = Unit;
        MinX = -Unit;
        WallCount = 4;
        break;
    }
    case kRotunda:
        PictCount = photos();
        // The radius makes the circumference 3 per picture place, with n + 2 places; for example,
        // n = 10 gives 36 / 2π ≈ 5.73.
        square(float(3 * PictCount + 6) / kTwoPi);
        break;
    case kLabyrinth: {
        PictCount = 2 * pairs();
        const gallery::LabyLayout plan = gallery::LabyrinthLayout(PictCount, DirSign, Unit);
        MinX = plan.box.minX;
        MaxX = plan.box.maxX;
        MinZ = plan.box.minZ;
        MaxZ = plan.box.maxZ;
        WallCount = plan.wallCount;
        break;
    }
    case kBillboards: {
        const int k = pairs();
        PictCount = 2 * k;
        square(std::sqrt(Unit * Unit + 1) * float(k + 2) * 0.7f);
        SpiralRise = float(DirSign) * 2.2f;
        break;
    }
    default: {
        PictCount = photos();
        square(3.8197186f);
        const float climb = float(PictCount + 1) * ClimbPerPict + 1;
        // The OpenGL axes mirror every height, so the tower grows downwards there.
        if (m_axes == gallery::Axes::Direct3D) CeilY = climb;
        else FloorY = -climb;
        // WallBands is the tower's height rounded to whole units and is at least 1; StairSteps is
        // the rise from 3 above the floor to the ceiling, in whole steps of StepRise, rounded.
        WallBands = std::max(1, int(CeilY - FloorY + 0.5f));
        StairSteps = int((CeilY - (FloorY + 3)) / StepRise + 0.5f);
        break;
    }
    }
}

void TGallery::StepBack() {
    // This is the gallery's picture total plus the pictures already hung, with the same minus 2
    // for Rectangular that PictureTotal uses.
    int c = PictCount + PictCount2 + HungCount - (Style == kRectangular ? 2 : 0);
    const int pages = m_album ? m_album->PageCount : 0;
    // An album without photographs would never end the walk: one round of it is enough.
    const int bound = (pages + 1) * kPageSlots;
    // empty resets on every photo found, so the walk ends once c photos lie behind it or once more
    // than one round's worth of slots in a row have held no photo.
    for (int empty = 0; c > 0 && empty <= bound;) {
        if (--CursorSlot < 0) {
            // Stepping back before page 1 wraps to the album's last page.
            if (--CursorPage < 1) CursorPage = pages;
            if (!ReadWorkingPage(CursorPage)) return;
            CursorSlot = kPageSlots - 1;
        }
        if (m_page->Slots[size_t(CursorSlot)].HasPhoto()) {
            --c;
            empty = 0;
        } else {
            ++empty;
        }
    }
}

void TGallery::PickTextures() {
    const TAlbumOpts& opts = m_album->Opts;
    TAppCore& core = *m_core;
    if (opts.DoorChoice() == 0) {
        core.CurDoor = nullptr;
        core.ComposeDoorImage();
    } else {
        // The chosen door image is kept in DoorPick, so a reset of the same gallery loads the same
        // one again.
        if (DoorPick == kRandomImage) DoorPick = NextInTurn(core.DoorPick, kDoorImages);
        core.LoadDoorImage(uint8_t(DoorPick), true);
    }

    // Borders get an image only when a border image is chosen and borders are shown; otherwise
    // CurBorder is cleared.
    if (opts.BorderChoice() != 0 && opts.ShowBorders()) {
        if (BorderPick == kRandomImage) BorderPick = NextInTurn(core.BorderPick, kBorderImages);
        core.LoadBorderImage(uint8_t(BorderPick), true);
    } else {
        core.CurBorder = nullptr;
    }

    FrameImagesInUse = opts.FrameChoice() != 0 && opts.ShowFrames();
    if (FrameImagesInUse) {
        if (FramePick == kRandomImage) FramePick = NextInTurn(core.FramePick, kFrameImages);
        const uint8_t pick = uint8_t(FramePick);
        // A pick outside 1..kFrameImages loads nothing here, yet FrameImagesInUse stays true.
        if (pick >= 1 && pick <= kFrameImages) {
            core.LoadFrameImage(pick, true);
            // A frame image counts only if both its corner and its side parts loaded.
            if (!core.CurFrameCorner || !core.CurFrameSide) FrameImagesInUse = false;
        }
    }
    if (!FrameImagesInUse) {
        // FramePick drops to 0 because HangPictures copies it into Placement.framePick.
        FramePick = 0;
        core.CurFrameCorner = nullptr;
        core.CurFrameSide = nullptr;
    }
}

void TGallery::SetRepeats() {
    const float d = float(m_core->GalOpts.TileDensity());
    // The walls' repeat follows their height: the ceiling's height in the Direct3D frame, whose
    // floor stands at -1.5, so that the Tower the OpenGL axes grow downwards gets the same.
    RepY = d * (CeilY - FloorY - 1.5f) * 2 / 3;
    switch (Style) {
    case kRectangular:
    case kCorridor:
        // One repeat per 1.5 units of wall, for example MaxX 3.5 with d 3 gives 7.
        RepX = d * MaxX * 2 / 3;
        RepZ = d * MaxZ * 2 / 3;
        BorderRepX = MaxX;
        BorderRepZ = MaxZ;
        break;
    case kRotunda:
        // This matches the rotunda's circumference of 3(n + 2): one repeat per 3 units, times d.
        RepX = RepZ = d * float(PictCount + 2);
        BorderRepX = BorderRepZ = 3 * float(PictCount + 2);
        break;
    case kLabyrinth:
        RepX = RepZ = d;
        BorderRepX = BorderRepZ = 3;
        break;
    case kBillboards:
        RepX = RepZ = 2 * d / 3;
        BorderRepX = BorderRepZ = 1;
        break;
    default:
        RepX = RepZ = 8 * d;
        BorderRepX = BorderRepZ = 40;
        break;
    }
}

void TGallery::SetStartView() {
    // Viewing from the centre applies only to the styles from kRectangular to kRotunda in enum
    // order; the view looks toward a point 5 in from the MinX, MinZ corner.
    if (m_core->GalOpts.ViewFromCenter() && Style >= kRectangular && Style <= kRotunda) {
        Cam.tx = Cam.tz = 0;
        Cam.heading = gallery::HeadingTo(m_axes, 0, 0, MinX, MinZ + 5);
        return;
    }
    // tz is worked out in the Direct3D frame and negated for OpenGL at the end.
    float tz = 0;
    switch (Style) {
    case kRectangular:
        if (DirSign > 0) {
            Cam.tx = MaxX - Unit;
            tz = MaxZ - 2;
            Cam.heading = 0;
        } else {
            Cam.tx = MaxX - 2;
            // In a room shallower than Unit, the start is held at least 0.5 inside the far wall.
            tz = std::max(MaxZ - Unit, MinZ + 0.5f);
            Cam.heading = 270;
        }
        break;
    case kCorridor:
        Cam.tx = MaxX - Unit;
        tz = MaxZ - 2;
        Cam.heading = 0;
        break;
    case kRotunda:
        Cam.tx = 0;
        tz = MinZ + 2;
        Cam.heading = 180;
        break;
    case kLabyrinth: {
        const gallery::LabyStart start = gallery::LabyrinthStart(DirSign, Unit);
        Cam.tx = start.tx;
        tz = start.tz;
        Cam.heading = start.heading;
        break;
    }
    case kBillboards:
        Cam.tx = 0;
        tz = MaxZ - 2;
        Cam.heading = 0;
        break;
    default:
        Cam.tx = 0;
        tz = MinZ + 1.5f;
        Cam.heading = 180;
        Cam.pitch = 0;
        break;
    }
    // In narrow rooms MaxX - Unit could fall behind the -x wall, so it is held 0.5 inside it.
    if (Style == kRectangular || Style == kCorridor) Cam.tx = std::max(Cam.tx, MinX + 0.5f);
    Cam.tz = m_axes == gallery::Axes::Direct3D ? tz : -tz;
}
