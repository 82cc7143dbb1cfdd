// Hanging the photographs of the album in the current gallery, a few per tick.
#include <QElapsedTimer>
#include <cmath>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "gallery/TGallery.h"
#include "gallery/gallery_pictures.h"
#include "gallery/hanging_decodes.h"
#include "imglib/TDibImg.h"
#include "platform/memory_tuning.h"

namespace {

constexpr uint8_t kVaryByPhoto = 14;
constexpr int kDecodesAhead = 6;
constexpr float kTwoPi = 2 * gallery::kPi;

float Reduced(float a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

// Moves page and slot on to the next slot of the album that holds a photograph. The slots of
// page are those of `on`; a page further on is read into `into`, and `on` then points there.
// False when a page cannot be read or one round of the album finds none.
bool StepToNextPhoto(TAlbum* album, const TAlbumPage*& on, TAlbumPage& into, int& page, int& slot) {
    const int pages = album ? album->PageCount : 0;
    // An album without photographs would never stop: one round of it is the bound.
    const int bound = (std::max(pages, 1) + 1) * kPageSlots;
    for (int step = 0; step < bound; ++step) {
        if (++slot >= kPageSlots) {
            const int next = page + 1 > pages ? 1 : page + 1;
            if (!album || !album->LoadPage(&into, next)) return false;
            on = &into;
            page = next;
            slot = 0;
        }
        if (on->HasSlot(slot) && on->Slots[size_t(slot)].HasPhoto()) return true;
    }
    return false;
}

}  // namespace

bool TGallery::PeekNextPhoto(PhotoAhead& next) {
    if (!m_nextPage) m_nextPage = std::make_unique<TAlbumPage>(m_core, ' ');
    next.page = CursorPage;
    next.slot = CursorSlot;
    next.on = m_page.get();
    return StepToNextPhoto(m_album, next.on, *m_nextPage, next.page, next.slot);
}

void TGallery::MoveCursorTo(const PhotoAhead& next) {
    if (next.on != m_page.get()) m_page->SwapContents(*m_nextPage);
    CursorPage = next.page;
    CursorSlot = next.slot;
    if (HungCount == 0) {
        m_core->ResumePage = CursorPage;
        m_core->ResumeSlot = CursorSlot;
    }
}

bool TGallery::NextPhoto() {
    PhotoAhead next;
    if (!PeekNextPhoto(next)) return false;
    MoveCursorTo(next);
    return true;
}

int TGallery::PictureTotal() const { return Style == kRectangular ? PictCount + PictCount2 - 2 : PictCount; }

int TGallery::PhotoTextureSide() const {
    return gallery::CappedPhotoSide(m_core->GalOpts.TexSize(), m_renderW, m_renderH);
}

void TGallery::SetPhotoDecoder(PhotoDecoder decode) { m_decodes->SetDecoder(std::move(decode)); }

void TGallery::RestartDecodes() { RestartDecodesAfter(*m_page, CursorPage, CursorSlot); }

void TGallery::RestartDecodesAfter(const TAlbumPage& page, int pageNo, int slot) {
    m_decodes->Clear();
    m_aheadSide = PhotoTextureSide();
    m_aheadQuality = m_core->GalOpts.Quality();
    if (!m_aheadPage) m_aheadPage = std::make_unique<TAlbumPage>(m_core, ' ');
    TAlbumPage::CopyPage(*m_aheadPage, page, TAlbumPage::Bitmaps::Leave);
    m_aheadPageNo = pageNo;
    m_aheadSlot = slot;
    m_aheadEnded = false;
}

void TGallery::RestartDecodesAt(const PhotoAhead& next, bool twins) {
    RestartDecodesAfter(*next.on, next.page, next.slot);
    if (twins) QueueDecode(next.page, next.slot, *next.on);
    else AddDecode(*m_decodes, next.page, next.slot, *next.on);
}

void TGallery::AddDecode(HangingDecodes& into, int page, int slot, const TAlbumPage& from) const {
    const QByteArray& name = from.Attr[size_t(slot)][kAttrPhoto];
    const char rotation = from.Slots[size_t(slot)].Rotation();
    const QString file = m_album->FindPhotoFile(name);
    if (file.isEmpty()) {
        into.Add(page, slot, name, nullptr, rotation);
        return;
    }
    const int side = PhotoTextureSide();
    const OrbImgUt::PreparedLoad load = m_album->PreparePhoto(file, side, side, rotation);
    into.Add(page, slot, name, &load, rotation, PhotoPixelsMaker(side));
}

void TGallery::QueueDecode(int page, int slot, const TAlbumPage& from) {
    const QByteArray& name = from.Attr[size_t(slot)][kAttrPhoto];
    const char rotation = from.Slots[size_t(slot)].Rotation();
    // Albums repeat photographs across pages: a repeat needs no decode of its own.
    if (!name.isEmpty() && (HungTwinOf(name, rotation) || m_decodes->Queues(name, rotation))) {
        m_decodes->AddTwin(page, slot, name, rotation);
        return;
    }
    AddDecode(*m_decodes, page, slot, from);
}

void TGallery::PlanDecodes(int wanted) {
    // Pixels queued for a side or quality that no longer holds would each have to be made again
    // as they come to the front.
    if (!m_aheadPage || m_aheadSide != PhotoTextureSide() || m_aheadQuality != m_core->GalOpts.Quality())
        RestartDecodes();
    // A tick's worth ahead: more would only take processors from the frames being drawn.
    wanted = std::min(wanted, kDecodesAhead);
    const TAlbumPage* on = m_aheadPage.get();
    while (!m_aheadEnded && int(m_decodes->Size()) < wanted) {
        if (!StepToNextPhoto(m_album, on, *m_aheadPage, m_aheadPageNo, m_aheadSlot)) {
            m_aheadEnded = true;
            break;
        }
        QueueDecode(m_aheadPageNo, m_aheadSlot, *m_aheadPage);
    }
}

bool TGallery::TakeDecoded(const PhotoAhead& next, DecodedPhoto& photo) {
    const QByteArray& name = next.on->Attr[size_t(next.slot)][kAttrPhoto];
    const char rotation = next.on->Slots[size_t(next.slot)].Rotation();
    // The album changed under the look-ahead: this photograph first, the rest anew behind it.
    if (!m_decodes->FrontIs(next.page, next.slot, name, rotation)) RestartDecodesAt(next, true);
    if (!m_decodes->FrontReady()) return false;
    photo = m_decodes->TakeFront();
    // Pixels made for a texture side or quality that no longer holds are of no use; nor is a
    // repeat whose first picture did not hang after all, unless its photograph does not read.
    const bool stale = photo.pixels && (photo.pixels->fit.side != PhotoTextureSide() ||
                                        photo.pixels->quality != m_core->GalOpts.Quality());
    const bool orphan = photo.twin && !photo.unreadable && !HungTwinOf(name, rotation);
    if (!stale && !orphan) return true;
    RestartDecodesAt(next, false);
    if (!m_decodes->FrontReady()) return false;
    photo = m_decodes->TakeFront();
    return true;
}

void TGallery::HangPictures(int count, int budgetMs) {
    QElapsedTimer clock;
    clock.start();
    Placement.framePick = uint8_t(FramePick);
    const int full = PictureTotal();
    // A photograph that cannot be loaded is passed over, for at most one round of the album.
    int skipsLeft = (std::max(m_album ? m_album->PageCount : 0, 1)) * kPageSlots;
    int hung = 0;
    while (HungCount < full) {
        PlanDecodes(full - HungCount);
        // The timer's next tick looks again.
        if (!m_decodes->Empty() && !m_decodes->FrontReady()) return;
        PhotoAhead next;
        if (!PeekNextPhoto(next)) break;
        DecodedPhoto photo;
        // Queued anew on the look-ahead: the cursor stays before it until a later tick hangs it.
        if (!TakeDecoded(next, photo)) {
            PlanDecodes(full - HungCount);
            return;
        }
        MoveCursorTo(next);
        const int t = ++HungCount;
        Placement.page = CursorPage;
        Placement.slot = CursorSlot;
        if (int(Pictures.size()) < t) Pictures.push_back(NewPicture());
        PlacePicture(t);
        if (!MakePicture(*Pictures[size_t(t - 1)], *m_page, Placement, FrameImagesInUse,
                         {photo.img.get(), photo.pixels.get()})) {
            --HungCount;
            if (--skipsLeft <= 0) break;
            continue;
        }
        if (count != 0 && (++hung == count || (budgetMs > 0 && clock.elapsed() >= budgetMs))) {
            PlanDecodes(full - HungCount);  // the next tick's, decoded meanwhile
            return;
        }
    }
    AllHung = true;
    m_decodes->Clear();
    // The decodes are done with: what the workers' heaps kept of them goes back.
    platform::ReturnFreedMemory();
}

void TGallery::PlacePicture(int t) {
    const bool gl = m_axes == gallery::Axes::OpenGL;
    const float gap = gl ? DoorGap : 0;
    GalPlacement& p = Placement;
    p.angle = 0;
    auto wallL = [&](float z) { p.side = 'l', p.x = MinX + gap, p.z = z; };
    auto wallR = [&](float z) { p.side = 'r', p.x = MaxX - gap, p.z = z; };
    auto wallN = [&](float x) { p.side = 'n', p.x = x, p.z = MaxZ - gap; };
    auto wallF = [&](float x) { p.side = 'f', p.x = x, p.z = MinZ + gap; };
    switch (Style) {
    case kRectangular: {
        const int a = PictCount / 2, b = PictCount2 / 2;
        if (DirSign > 0) {
            if (t < a) wallL(MinZ + 2 + 3 * float(t));
            else if (t < a + b) wallN(MinX + 2 + 3 * float(t - a));
            else if (t < 2 * a + b) wallR(MaxZ - 2 - 3 * float(t - a - b));
            else wallF(MaxX - 2 - 3 * float(t - 2 * a - b));
        } else {
            if (t < b) wallF(MinX + 2 + 3 * float(t));
            else if (t < a + b) wallR(MinZ + 2 + 3 * float(t - b));
            else if (t < 2 * b + a) wallN(MaxX - 2 - 3 * float(t - a - b));
            else wallL(MaxZ - 2 - 3 * float(t - 2 * b - a));
        }
        break;
    }
    case kCorridor: {
        const int q = t / 4, m = t % 4;
        const bool first = m < 2;
        const int place = first ? 2 * q - 1 + m : 2 * (q - 1) + m;
        const float z = MinZ + 2 + 3 * float(place);
        if (first == (DirSign > 0)) wallL(z);
        else wallR(z);
        break;
    }
    case kRotunda: {
        p.side = 'c';
        p.x = MaxZ - 2 * gap;
        p.z = kTwoPi / (3 * float(PictCount + 2));
        const int k = DirSign > 0 ? t : PictCount - t + 2;
        p.angle = float(k) * kTwoPi / float(PictCount + 2);
        break;
    }
    case kLabyrinth: {
        if (const auto place = gallery::LabyPicturePlace(t, DirSign, Unit, gap)) {
            p.side = place->side;
            p.x = place->x;
            p.z = place->z;
        }
        break;
    }
    case kBillboards: {
        const float zstep = 2 * MaxZ / float(PictCount + 4), astep = kTwoPi / float(PictCount + 4);
        const float a = Unit * 0.5f + 0.2f, l = std::sqrt(Unit * Unit + 1);
        const float s = std::acos(std::clamp(a / l, -1.0f, 1.0f)) + std::acos(std::clamp(1 / l, -1.0f, 1.0f));
        const float s2 = s > gallery::kPi / 2 && s < gallery::kPi ? s - gallery::kPi / 2 : 0;
        const int g = t % 2 == 1 ? 1 : -1;
        const float w = float(DirSign * g);
        const int k = t + 3;
        p.side = 's';
        p.facing = int16_t(g * DirSign);
        p.x = SpiralRise * std::sin(float(k) * astep) + w * a + w * std::sin(s2);
        p.z = MinZ + float(k) * zstep - std::cos(s2);
        p.angle = w * s2;
        break;
    }
    default: {  // the Tower
        p.side = 'c';
        p.x = MaxZ - 2 * gap;
        p.z = gallery::kPi / 6;
        // Both engines keep the floor plan alike, so the pictures turn with the staircase in each.
        p.angle = Reduced(float(-t) * gallery::kPi / 2);
        p.y = float(t - 1) * ClimbPerPict - 1;
        break;
    }
    }
}

const TGalPict* TGallery::HungTwin(const TGalPict& pict) const {
    return HungTwinOf(pict.PhotoPath, pict.PhotoRotation, &pict);
}

const TGalPict* TGallery::HungTwinOf(const QByteArray& path, char rotation, const TGalPict* before) const {
    if (path.isEmpty()) return nullptr;
    for (int i = 0; i < HungCount && i < int(Pictures.size()); ++i) {
        const TGalPict& q = *Pictures[size_t(i)];
        if (&q == before) break;
        if (q.PhotoPath == path && q.PhotoRotation == rotation && !q.Changed && q.PhotoW > 0) return &q;
    }
    return nullptr;
}

bool TGallery::MakePicture(TGalPict& pict, const TAlbumPage& page, GalPlacement place, bool framesTextured,
                           HangingPhoto photo) {
    const size_t slot = size_t(place.slot);
    const QByteArray& path = page.Attr[slot][kAttrPhoto];
    const char rotation = page.Slots[slot].Rotation();
    pict.CaptionReady = false;
    bool changed = pict.Changed || pict.Place.page != place.page || pict.Place.slot != place.slot ||
                   pict.PhotoPath != path || pict.PhotoRotation != rotation;
    pict.Place = place;
    uint8_t frame = place.framePick;
    if (frame >= kVaryByPhoto) frame = gallery::VaryByPhotoFrame(place.page, place.slot, m_core->FrameBase);
    if (frame != pict.FrameImage) {
        pict.FrameImage = frame;
        changed = true;
    }
    pict.FramesTextured = framesTextured;
    if (photo.img && !photo.img->HasPixels()) photo.img = nullptr;
    const bool own = photo.img || photo.pixels;
    const TGalPict* twin = own ? nullptr : HungTwinOf(path, rotation, &pict);
    if (!own && !twin) {
        FreePictureTextures(pict);
        pict.Changed = true;
        return false;
    }
    pict.PhotoPath = path;
    pict.PhotoRotation = rotation;
    pict.Title = page.Attr[slot][kAttrTitle];
    pict.AudioPath = page.Attr[slot][kAttrAudio];
    pict.VideoPath = page.Attr[slot][kAttrVideo];
    const int photoW = photo.pixels ? photo.pixels->photoW : photo.img ? photo.img->Width() : twin->PhotoW;
    const int photoH = photo.pixels ? photo.pixels->photoH : photo.img ? photo.img->Height() : twin->PhotoH;
    if (!gallery::SizeFromAspect(place, photoW, photoH)) return false;
    pict.Place = place;
    pict.PhotoW = photoW;
    pict.PhotoH = photoH;
    pict.Changed = changed;
    if (!MakePictureTextures(pict, photo)) {
        pict.Changed = true;
        return false;
    }
    pict.Changed = false;

    gallery::PictureLook look;
    look.gap = DoorGap;
    look.frameScale = m_core->FrameScale;
    look.showFrames = m_album->Opts.ShowFrames();
    look.framesTextured = framesTextured;
    look.frameArgb = OpaqueArgb(m_album->Opts.FrameColor());
    look.uExt = pict.PhotoU;
    look.vExt = pict.PhotoV;
    look.floorY = FloorY;
    gallery::PictureGeometry g = gallery::BuildPicture(place, look);
    if (m_axes == gallery::Axes::OpenGL) {
        for (GalBatch* b : {&g.photo, &g.corners, &g.bars, &g.stand}) gallery::MirrorHeights(*b);
        for (Vec3& c : g.photoCorners) c.y = -c.y;
        // Photo textures hold their rows bottom row first.
        for (GalVertex& v : g.photo.vertices) v.v = look.vExt - v.v;
    }
    pict.PhotoCorners = g.photoCorners;
    pict.Photo = std::move(g.photo);
    pict.Corners = std::move(g.corners);
    pict.Bars = std::move(g.bars);
    pict.Stand = std::move(g.stand);
    ++pict.GeometryVersion;
    return true;
}
