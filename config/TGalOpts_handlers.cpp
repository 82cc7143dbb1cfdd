/*
 * Handles the controls of the gallery options dialog: three surfaces that each show a colour or a
 * pattern picture, step-through choices for the frame, door and border pictures, and the saving of
 * the whole set. Each surface decodes its pattern file in the background through its own entry of
 * m_surfacePreps. Every finished decode stores the picture, may decide whether the surface uses a
 * pattern, refreshes the preview and calls SaveIfWaiting. While a deciding decode is busy, Save
 * only sets m_saveWhenDecided, so the record is stored after that decode reports. A stored record
 * goes into Core->GalOpts, changed values go into the album's options, and the dialog then ends
 * with accept.
 */
#include <QFileInfo>

#include <algorithm>

#include "config/TGalOpts.h"
#include "config/one_save.h"
#include "config/spin_img_box.h"
#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "core/album_text.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "imglib/file_dialogs.h"
#include "widgets/ObDrop.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObImgBox.h"
#include "widgets/ObLook.h"
#include "widgets/ObOpt.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"

using OrbImgUt::TDibImg;

namespace {

// Counts of the built-in frame, door and border pictures; they bound FrameStep (0 to kFrameImages
// + 2), DoorStep (-1 to kDoorImages) and BorderStep (-1 to kBorderImages).
constexpr int kFrameImages = 13, kDoorImages = 12, kBorderImages = 9;

// Gives the image exactly this size; false when it cannot have it.
bool EnsureSize(std::unique_ptr<TDibImg>& img, int w, int h) {
    if (!img) img = std::make_unique<TDibImg>();
    // A picture that already has this size is reused as it is, so stepping redraws over the old
    // preview instead of creating a new one.
    if (img->HasPixels() && img->Width() == w && img->Height() == h) return true;
    return img->CreateDib(w, h, 0, 0);
}

// A named choice without a picture, its name on the given colour.
void ShowNamed(ObImgBox* box, const QString& name, const QColor& paper) {
    box->SetImage(nullptr);
    box->Name = name;
    box->Bkg = box->DefBkg = paper;
    box->update();
}

void ShowPicture(ObImgBox* box, const TDibImg* img) {
    box->Name.clear();
    box->SetImage(img);
}

}  // namespace

// Index 0 selects DirectX and any other index selects OpenGL, so exactly one of the two is
// checked.
void TGalOpts::SetEngine(int i) {
    DirectX->setChecked(i == 0);
    OpenGL->setChecked(i != 0);
}

// Index 0 selects scaling and any other index selects repeating tiles.
void TGalOpts::SetTiling(int i) {
    Scale->setChecked(i == 0);
    Repeat->setChecked(i != 0);
}

void TGalOpts::ShowSliderValue(const ObSlider* slider, ObText* label) {
    label->SetText(QString::number(slider->value()));
}

// Paints the surface's colour behind the preview and adds the decoded picture only while the
// surface uses a pattern; a pattern still decoding or unreadable leaves a null picture, so only
// the colour shows. i indexes the surface arrays without a range check.
void TGalOpts::ShowSurface(int i) {
    const auto s = size_t(i);
    ObImgBox* box = SurfPreviews[s];
    box->Bkg = box->DefBkg = ColorFromRef(SurfColors[s]);
    box->SetImage(SurfUsePattern[s] ? SurfImgs[s].get() : nullptr);
}

void TGalOpts::ShowOwnSurface(int i, bool pattern) {
    const auto s = size_t(i);
    // Cancelling first keeps a decode started earlier from replacing this choice when it finishes.
    m_surfacePreps[s].Cancel();
    SurfUsePattern[s] = pattern;
    SurfUseAlbum[s] = false;
    UseAlbumPattern[s]->setChecked(false);
    ShowSurface(i);
    // Runs a Save that was held back, if no deciding decode is still busy.
    SaveIfWaiting();
}

void TGalOpts::PickColor(int i) {
    // 11 picks the frame colour, 22 the border colour and 0 to 2 a surface colour; any other value
    // returns without opening the picker.
    uint32_t* target = i == 11 ? &FrameColor : i == 22 ? &BorderColor : i >= 0 && i < 3 ? &SurfColors[size_t(i)] : nullptr;
    if (!target) return;
    const std::optional<QColor> chosen = m_pickColor(this, ColorFromRef(*target));
    // Returns focus to the dialog once the picker has closed.
    activateWindow();
    // A cancelled picker changes nothing: the frame, border or surface keeps its choice.
    if (!chosen) return;
    *target = ColorToRef(*chosen);
    // Each target is then shown on its colour choice: BorderStep -1 and FrameStep 0 are the colour
    // positions, which StepBorder(0) and StepFrame(0) draw with the new colour, and a surface is
    // switched from its pattern to plain colour.
    if (i == 22) {
        BorderStep = -1;
        StepBorder(0);
    } else if (i == 11) {
        FrameStep = 0;
        StepFrame(0);
    } else {
        ShowOwnSurface(i, false);
    }
}

void TGalOpts::SelectPattern(int i) {
    if (i < 0 || i > 2) return;
    const auto s = size_t(i);
    OrbImgUt::OpenImageAsk ask;
    ask.title = QStringLiteral("Select Pattern Image");
    ask.kind = OrbImgUt::kImages;
    // The file dialog opens on the surface's own pattern file, else on the album's background
    // pattern, else in the Patterns folder under Core->CommonDir.
    const QString own = LocalPath(SurfPatterns[s]);
    const QString album = LocalPath(Album->BkgPattern);
    if (!own.isEmpty() || !album.isEmpty()) {
        ask.file = own.isEmpty() ? album : own;
        ask.folder = QFileInfo(ask.file).path();
    } else {
        ask.folder = Core->CommonDir + QStringLiteral("Patterns");
    }
    const OrbImgUt::FileChoice choice = m_files.OpenImage(this, ask);
    activateWindow();
    if (!choice.ok) return;
    // The chosen file is kept in the album's path form.
    SurfPatterns[s] = AlbumPathBytes(choice.file);
    // The surface is set to use a pattern before the decode, which is started with usesIfRead
    // false so its result cannot clear that flag.
    ShowOwnSurface(i, true);
    // A file that cannot be loaded leaves the surface on its colour, not on the previous picture.
    LoadSurfacePattern(i, choice.file, false);
}

void TGalOpts::LoadSurfacePattern(int i, const QString& path, bool usesIfRead) {
    const auto s = size_t(i);
    // The old picture goes at once, so the preview shows only the colour while the new file
    // decodes.
    SurfImgs[s].reset();
    // Until the decode says whether the file reads, the surface keeps its pattern flag.
    m_decidesUse[s] = usesIfRead;
    ShowSurface(i);
    // One job is started, so the callback's result vector holds its one result at front().
    m_surfacePreps[s].Start({PatternFileJob(*Core, path, false, Core->SurfacePatternSide())},
                            [this, i, s](std::vector<PhotoPreparation::Result>& r) {
                                SurfImgs[s] = std::move(r.front().img);
                                // Only when m_decidesUse is set does the outcome choose the
                                // pattern flag: a file that reads turns it on, one that does not
                                // turns it off.
                                if (m_decidesUse[s]) SurfUsePattern[s] = SurfImgs[s] != nullptr;
                                ShowSurface(i);
                                SaveIfWaiting();
                            });
}

bool TGalOpts::PatternsPending() const {
    return std::any_of(m_surfacePreps.begin(), m_surfacePreps.end(),
                       [](const PhotoPreparation& prep) { return prep.Busy(); });
}

// Unlike PatternsPending, counts only decodes whose outcome sets SurfUsePattern, since only those
// can change what Save would store.
bool TGalOpts::PatternUseUndecided() const {
    for (size_t s = 0; s < m_surfacePreps.size(); ++s)
        if (m_decidesUse[s] && m_surfacePreps[s].Busy()) return true;
    return false;
}

void TGalOpts::SaveIfWaiting() {
    // Called after each decode and each own-surface choice, so a Save that PatternUseUndecided
    // held back runs as soon as nothing it waits on is busy.
    if (m_saveWhenDecided && !PatternUseUndecided()) Save();
}

void TGalOpts::done(int code) {
    // Once the dialog has ended, neither a preview nor a Save waiting for one is wanted.
    m_saveWhenDecided = false;
    for (PhotoPreparation& prep : m_surfacePreps) prep.Cancel();
    SubDialog::done(code);
}

// Follows the surface's album-pattern check box: the album's background picture is copied in when
// it exists and copies, otherwise the surface falls back to its own pattern file.
void TGalOpts::LoadPatternPreview(int i) {
    if (i < 0 || i > 2) return;
    const auto s = size_t(i);
    SurfUseAlbum[s] = UseAlbumPattern[s]->isChecked();
    // Stops any own-pattern decode so it cannot overwrite the album copy afterwards.
    m_surfacePreps[s].Cancel();
    if (SurfUseAlbum[s]) {
        auto copy = std::make_unique<TDibImg>();
        if (Album->BkgImg && copy->CopyFrom(Album->BkgImg.get())) {
            SurfImgs[s] = std::move(copy);
            SurfUsePattern[s] = true;
        } else {
            // No album picture to copy: the box is unchecked again further down.
            SurfUseAlbum[s] = false;
        }
    }
    if (!SurfUseAlbum[s]) {
        if (SurfPatterns[s].isEmpty()) {
            SurfUsePattern[s] = false;
        } else {
            // With usesIfRead true the decode decides: a file that cannot be read leaves the
            // surface on its colour.
            LoadSurfacePattern(i, LocalPath(SurfPatterns[s]), true);
        }
    }
    ShowSurface(i);
    // Puts the check box in line with the outcome, for example unchecked when the album had no
    // picture.
    UseAlbumPattern[s]->setChecked(SurfUseAlbum[s]);
}

// Only the sign of d counts and 0 just redraws. FrameStep 0 is the solid colour, 1 and 2 the two
// varying choices, and 3 to kFrameImages + 2 the pictures 1 to kFrameImages.
void TGalOpts::StepFrame(int d) {
    if (d < 0 && FrameStep > 0) --FrameStep;
    if (d > 0 && FrameStep < kFrameImages + 2) ++FrameStep;
    if (FrameStep <= 0) {
        FrameCaption->SetText(QStringLiteral("Picture Frame Color"));
        ShowNamed(FrameBox, QStringLiteral("Solid Color"), ColorFromRef(FrameColor));
        return;
    }
    FrameCaption->SetText(QStringLiteral("Picture Frame Image"));
    if (FrameStep < 3) {
        ShowNamed(FrameBox, FrameStep == 1 ? QStringLiteral("Vary By Gallery") : QStringLiteral("Vary By Photo"),
                 Qt::black);
        return;
    }
    // FrameStep 3 gives picture 1 in slot 0; the min keeps a FrameStep above 15 on the last
    // picture.
    const int n = std::min(FrameStep - 2, kFrameImages);
    const auto slot = size_t(n - 1);
    // Pictures load on first use, when either the corner or the side is missing.
    if (!Core->FrameCorners[slot] || !Core->FrameSides[slot]) Core->LoadFrameImage(uint8_t(n), false);
    const TDibImg* corner = Core->FrameCorners[slot].get();
    const TDibImg* side = Core->FrameSides[slot].get();
    // A missing texture leaves the previous picture on screen.
    if (!corner || !side) return;
    const int h = corner->Height();
    // The preview is the corner followed by one side, both drawn corner-high: a 40-pixel corner
    // and a 100-pixel-wide side give 140 by 40.
    if (!EnsureSize(FramePreview, h + side->Width(), h)) return;
    OrbImgUt::DeviceContext dc(*FramePreview);
    dc.BitBlt(0, 0, h, h, *corner, 0, 0);
    dc.BitBlt(h, 0, side->Width(), h, *side, 0, 0);
    ShowPicture(FrameBox, FramePreview.get());
}

// DoorStep -1 is black doors, 0 a random picture and 1 to kDoorImages the door pictures; stepping
// down stops at -1 and up at kDoorImages.
void TGalOpts::StepDoor(int d) {
    if (d < 0 && DoorStep >= 0) --DoorStep;
    if (d > 0 && DoorStep < kDoorImages) ++DoorStep;
    if (DoorStep <= 0) {
        ShowNamed(DoorBox, DoorStep == 0 ? QStringLiteral("Random Image") : QStringLiteral("Black Doors"), Qt::black);
        return;
    }
    const auto slot = size_t(DoorStep - 1);
    if (!Core->DoorImgs[slot]) Core->LoadDoorImage(uint8_t(DoorStep), false);
    const TDibImg* door = Core->DoorImgs[slot].get();
    if (!DoorPreview) DoorPreview = std::make_unique<TDibImg>();
    // Selected before any drawing; a door that cannot load blanks the existing preview with PatBlt
    // instead of leaving the previous door on it.
    DoorPreview->SelBrush(OrbImgUt::Rgb(0, 0, 0));
    if (door) {
        const int w = door->Width(), h = door->Height();
        if (EnsureSize(DoorPreview, w, 2 * h)) {
            // The door over its reflection in the floor.
            OrbImgUt::DeviceContext dc(*DoorPreview);
            dc.BitBlt(0, 0, w, h, *door, 0, 0);
            // The negative height draws the door upside down into the lower half: for h 100 the
            // copy runs from row 199 up to row 100.
            dc.StretchBlt(0, 2 * h - 1, w, -h, *door, 0, 0, w, h);
        }
    } else if (DoorPreview->HasPixels()) {
        OrbImgUt::DeviceContext(*DoorPreview).PatBlt(0, 0, DoorPreview->Width(), DoorPreview->Height());
    }
    // The preview is shown even when it has no pixels.
    ShowPicture(DoorBox, DoorPreview.get());
}

// BorderStep -1 is the colour choice, 0 a random picture and 1 to kBorderImages the border
// pictures.
void TGalOpts::StepBorder(int d) {
    if (d < 0 && BorderStep >= 0) --BorderStep;
    if (d > 0 && BorderStep < kBorderImages) ++BorderStep;
    if (BorderStep < 0) {
        BorderCaption->SetText(QStringLiteral("Borders Color"));
        ShowNamed(BorderBox, QString(), ColorFromRef(BorderColor));
        return;
    }
    BorderCaption->SetText(QStringLiteral("Borders Image"));
    if (BorderStep == 0) {
        ShowNamed(BorderBox, QStringLiteral("Random Image"), Qt::black);
        return;
    }
    const auto slot = size_t(BorderStep - 1);
    if (!Core->BorderImgs[slot]) Core->LoadBorderImage(uint8_t(BorderStep), false);
    // A picture that does not load keeps the previous one in the box, under the image caption
    // already set above.
    if (!Core->BorderImgs[slot]) return;
    ShowPicture(BorderBox, Core->BorderImgs[slot].get());
}

void TGalOpts::Save() {
    // A surface whose decode decides whether it shows a pattern would be stored as showing one
    // for a file that may not read: the Save comes once the decode has said.
    m_saveWhenDecided = PatternUseUndecided();
    if (m_saveWhenDecided) return;
    // A second Save while one is under way returns without storing.
    const OneSave once(m_saving, Core->Config());
    if (once.AlreadyUnderWay()) return;
    const TGalOptsRec rec = RecordFromControls();
    // Nothing outside the dialog changes until the record is stored.
    if (!StoreCoreRecord(*Core, QStringLiteral("GalOpts"), rec.ToBytes(), QStringLiteral("The gallery options"))) return;
    Core->GalOpts = rec;
    // A failed store has returned above and leaves the dialog open; after success the album
    // options follow and the dialog ends.
    SaveAlbum();
    End(kDialogAccept);
}

TGalOptsRec TGalOpts::RecordFromControls() const {
    // Starts from the stored record, so fields without a control here keep their values.
    TGalOptsRec rec = Core->GalOpts;
    // The same engine character is written through SetEngine and, further down, SetEngineCopy.
    const char engine = OpenGL->isChecked() ? 'O' : '9';
    rec.SetEngine(engine);
    const int fov = FieldOfView->Key();
    // Keys 0 to 2 give 30, 45 and 50 degrees; any other key gives 60.
    rec.SetFieldOfView(fov == 0 ? 30.0f : fov == 1 ? 45.0f : fov == 2 ? 50.0f : 60.0f);
    const int res = Resolution->Key();
    const int tex = res == 0 ? 256 : res == 1 ? 512 : 1024;
    // The half size is rewritten only with a new texture size: choosing key 1 stores 512 and 256.
    if (tex != rec.TexSize()) {
        rec.SetTexSize(tex);
        rec.SetHalfTexSize(tex / 2);
    }
    // A list that shows nothing (its stored value was out of range) keeps that value.
    if (Quality->Key() >= 0) rec.SetQuality(Quality->Key() + 1);
    rec.SetHideTitles(HideTitles->isChecked());
    rec.SetHideNavBar(HideNavBar->isChecked());
    // The six style boxes are stored as styles 1 to 6.
    for (size_t i = 0; i < 6; ++i) rec.SetStyleEnabled(int(i) + 1, Styles[i]->isChecked());
    rec.SetEngineCopy(engine);
    if (Sequence->Key() >= 0) rec.SetSequence(Sequence->Key());
    // The list counts in steps of two above the minimum: key 3 with MinPhotos 4 stores 10.
    if (MaxPhotos->Key() >= 0) rec.SetMaxPhotos(rec.MinPhotos() + 2 * MaxPhotos->Key());
    rec.SetTiling(Scale->isChecked() ? 's' : 'r');
    if (TileDensity->Key() >= 0) rec.SetTileDensity(TileDensity->Key() + 1);
    rec.SetRelVelocity(Velocity->value());
    rec.SetMotionSmoothness(Smoothness->value());
    rec.SetViewPhotos(ViewPhotos->isChecked());
    // A field that holds no number keeps the stored seconds.
    if (const std::optional<int> secs = ViewSecs->Value()) rec.SetViewSecs(*secs);
    // A slider value v is stored as v * 0.4 + 1, so 5 gives 3.0.
    rec.SetViewDistance(float(ViewDistance->value()) * 0.4f + 1.0f);
    const int look = LookAt->Key();
    // Key 0 stores 'p', 1 stores 'f', and any other key 'r'.
    rec.SetLookAt(look == 0 ? 'p' : look == 1 ? 'f' : 'r');
    rec.SetViewFromCenter(ViewFromCenter->isChecked());
    rec.SetSoundEffects(SoundEffects->isChecked());
    rec.SetVersion(Core->VerNo);
    return rec;
}

void TGalOpts::SaveAlbum() {
    TAlbum& album = *Album;
    TAlbumOpts& opts = album.Opts;
    // Stores a value that differs and marks the album for its companion file.
    auto put = [&album](auto now, auto wanted, auto set) {
        if (now == wanted) return false;
        set(wanted);
        album.Modified = true;
        return true;
    };
    // Each of the three surfaces stores its album flag, colour, pattern flag and pattern path.
    for (size_t i = 0; i < 3; ++i) {
        const auto s = TAlbumOpts::Surface(i);
        put(opts.SurfUseAlbum(s), SurfUseAlbum[i], [&](bool v) { opts.SetSurfUseAlbum(s, v); });
        put(opts.SurfColor(s), SurfColors[i], [&](uint32_t v) { opts.SetSurfColor(s, v); });
        put(opts.SurfPattern(s), SurfUsePattern[i], [&](bool v) { opts.SetSurfPattern(s, v); });
        // A new pattern path drops the album's loaded picture for that surface.
        if (put(album.SurfPatterns[i], SurfPatterns[i], [&](const QByteArray& v) { album.SurfPatterns[i] = v; }))
            album.DropSurfacePattern(int(i));
        // It is dropped too when the surface shows no own pattern, being plain colour or using the
        // album's.
        if (!SurfUsePattern[i] || SurfUseAlbum[i]) album.DropSurfacePattern(int(i));
    }
    put(opts.Alternate(), Alternate->isChecked(), [&](bool v) { opts.SetAlternate(v); });
    put(opts.ShowFrames(), ShowFrames->isChecked(), [&](bool v) { opts.SetShowFrames(v); });
    // FrameStep 0 or less stores 0, 1 stores 'o', 2 stores 'y', and the picture steps store the
    // picture number.
    const uint8_t frame = FrameStep <= 0   ? 0
                          : FrameStep == 1 ? uint8_t('o')
                          : FrameStep == 2 ? uint8_t('y')
                                           : uint8_t(std::min(FrameStep - 2, kFrameImages));
    put(opts.FrameChoice(), frame, [&](uint8_t v) { opts.SetFrameChoice(v); });
    put(opts.FrameColor(), FrameColor, [&](uint32_t v) { opts.SetFrameColor(v); });
    put(opts.FrameWidth(), int16_t(FrameWidth->value()), [&](int16_t v) { opts.SetFrameWidth(v); });
    // DoorStep 0 (random) stores 'o', -1 (black doors) stores 0, and a picture stores its number.
    const uint8_t door = DoorStep == 0 ? uint8_t('o') : DoorStep < 0 ? 0 : uint8_t(DoorStep);
    put(opts.DoorChoice(), door, [&](uint8_t v) { opts.SetDoorChoice(v); });
    put(opts.ShowBorders(), ShowBorders->isChecked(), [&](bool v) { opts.SetShowBorders(v); });
    // BorderStep 0 (random) stores 'o', the colour choice at -1 stores 0, and a picture stores its
    // number.
    const uint8_t border = BorderStep == 0 ? uint8_t('o') : BorderStep < 0 ? 0 : uint8_t(BorderStep);
    put(opts.BorderChoice(), border, [&](uint8_t v) { opts.SetBorderChoice(v); });
    put(opts.BordersColor(), BorderColor, [&](uint32_t v) { opts.SetBordersColor(v); });
}

void TGalOpts::ShowHelp() {
    // Help is a convenience: whatever goes wrong in it must not end the dialog.
    try {
        Core->ShowHelp(QStringLiteral("Gal800.htm"));
    } catch (...) {
    }
}
