/*
 * Builds, lays out and fills the Gallery Options dialog, then wires its controls to the handlers
 * declared in the header. The constructor first copies the album's surface colours, pattern flags,
 * stored pattern names and loaded images into the dialog's own fields, so edits stay in the dialog
 * until Save. It then runs a fixed order: build the controls, scale them, recolour them to the
 * current look, show the stored values, and only then bind handlers, so filling the controls fires
 * none of them. Last, it starts decoding own-surface patterns that have no loaded image, once
 * their previews exist.
 */
#include "config/TGalOpts.h"

#include "config/ObColorPick.h"
#include "config/spin_img_box.h"
#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "widgets/ObButton.h"
#include "widgets/ObDrop.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObImgBox.h"
#include "widgets/ObLook.h"
#include "widgets/ObOpt.h"
#include "widgets/ObPanel.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"
#include "widgets/ObTitleBox.h"

using OrbImgUt::TDibImg;

namespace {

// Base size before scaling; ScaleWindow replaces it with the scaled size unless the look keeps
// base sizes.
constexpr int kWidth = 688, kHeight = 515;

// Paper of every drop list, then the inks of colour buttons, pattern buttons, "Use Album Pattern"
// texts and stepper picture names.
const QColor kListPaper(171, 171, 171);
const QColor kColorInk(202, 171, 171);
const QColor kPatternInk(171, 171, 202);
const QColor kUseAlbumInk(191, 191, 161);
const QColor kPreviewNameInk(171, 202, 171);

// Every control here is placed by its base rectangle inside its parent, which the boxes'
// ScaleLayout later scales.
ObText* MakeLabel(QWidget* parent, const QString& text, const QRect& r, int align = ObAlignLeft) {
    auto* t = new ObText(text, parent);
    t->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    t->SetAlign(align);
    return t;
}

ObOpt* MakeOpt(QWidget* parent, const QString& text, const QRect& r, bool radio = false) {
    auto* o = new ObOpt(text, parent);
    o->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    o->SetSwitchImage(radio);
    return o;
}

// Keys are the items' positions from 0, so SetKey(n) selects the nth item; ShowValues relies on
// this when it turns stored values into keys.
ObDrop* MakeList(QWidget* parent, const QRect& r, const QStringList& items) {
    auto* d = new ObDrop(parent);
    d->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    int key = 0;
    for (const QString& item : items) d->AddItem(key++, item);
    d->SetColors(Qt::black, kListPaper, ObLook().ObStdFont);
    d->SetFrame(ObFrame::Inset);
    return d;
}

// count numbers from first, step apart, as texts.
QStringList Numbers(int first, int count, int step = 1) {
    QStringList out;
    // Numbers(12, 9, 2) gives "12", "14" … "28"; Numbers(1, 12) gives "1" … "12".
    for (int i = 0; i < count; ++i) out << QString::number(first + i * step);
    return out;
}

// Ranges start at 1, and Qt's setValue clamps to the range, so a stored 0 shows as 1.
ObSlider* MakeSlider(QWidget* parent, const QRect& r, int max) {
    auto* s = new ObSlider(parent);
    s->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    s->setRange(1, max);
    return s;
}

// Outer boxes take the caption's paper and ink from the caller and keep their default frame unless
// ApplyLook sets one.
ObTitleBox* MakeOuterBox(QWidget* parent, const QString& caption, const QRect& r, const QColor& paper,
                         const QColor& ink) {
    auto* box = new ObTitleBox(parent);
    box->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    box->SetTitle(caption, paper, ink, 2, 1);
    return box;
}

// Inner boxes always get a thin inset frame and black caption ink.
ObTitleBox* MakeInnerBox(QWidget* parent, const QString& caption, const QRect& r, const QColor& paper) {
    auto* box = new ObTitleBox(parent);
    box->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    box->SetFrame(ObFrame::ThinInset);
    box->SetTitle(caption, paper, Qt::black, 0, 1);
    return box;
}

// Box must offer an ImgCtx member and SetBaseRect; all previews share the core's image context.
template <typename Box>
Box* MakePreview(QWidget* parent, const QRect& r, OrbImgUt::TImgCtx* ctx) {
    auto* box = new Box(parent);
    box->ImgCtx = ctx;
    box->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    return box;
}

// A stepper's preview: named pictures in a thin outset frame, with its spin buttons.
SpinImgBox* MakeStepperPreview(QWidget* parent, const QRect& r, OrbImgUt::TImgCtx* ctx, bool stretch) {
    auto* box = MakePreview<SpinImgBox>(parent, r, ctx);
    box->SetFrame(ObFrame::ThinOutset);
    box->NameColor = kPreviewNameInk;
    box->NameFont.setBold(true);
    box->ShowName = true;
    // The frame and border strips stretch their pictures; the door preview does not.
    box->Stretch = stretch;
    return box;
}

// The stored frame, door and border choices as the steppers count them.
int FrameStepOf(uint8_t choice) {
    // Maps a stored frame choice to FrameStep as the header numbers it.
    if (choice == 0) return 0;
    // 'o' is tested before the ">= 14" branch because its code is above 14 and would otherwise
    // land on step 2.
    if (choice == 'o') return 1;
    if (choice >= 14) return 2;  // 'y' and anything unknown: vary by photo
    // Choices 1..13 become steps 3..15; e.g. choice 5 gives step 7, frame 5.
    return choice + 2;
}

// 0 gives -1 (black doors or the border colour), 1..images stays as it is, and anything larger
// gives 0. With 12 door images, 12 stays 12 and 13 becomes 0.
int ChoiceStepOf(uint8_t choice, int images) {
    if (choice == 0) return -1;
    if (choice > images) return 0;  // 'o' and anything unknown: a random image
    return choice;
}

}  // namespace

TGalOpts::TGalOpts(TAppCore* core, TAlbum* album, OrbImgUt::FileDialogs& files, ColorPicker picker,
                   QWidget* parent)
    : SubDialog(parent), Core(core), Album(album), m_files(files), m_pickColor(std::move(picker)) {
    // With no picker passed in, the program's own colour picker is used.
    if (!m_pickColor) m_pickColor = ::PickColor;

    const TAlbumOpts& opts = Album->Opts;
    for (size_t i = 0; i < 3; ++i) {
        const auto s = TAlbumOpts::Surface(i);
        SurfColors[i] = opts.SurfColor(s);
        SurfUsePattern[i] = opts.SurfPattern(s);
        SurfUseAlbum[i] = opts.SurfUseAlbum(s);
        SurfPatterns[i] = Album->SurfPatterns[i];
        if (!SurfUsePattern[i]) continue;
        // A surface on the album's pattern previews the album's background image; otherwise it
        // previews its own loaded image.
        const TDibImg* loaded = SurfUseAlbum[i] ? Album->BkgImg.get() : Album->SurfImgs[i].get();
        if (loaded) {
            // The dialog takes its own copy so edits never touch the album's image; if the copy
            // fails the surface keeps no image and ShowSurface falls back to its colour.
            SurfImgs[i] = std::make_unique<TDibImg>();
            if (!SurfImgs[i]->CopyFrom(loaded)) SurfImgs[i].reset();
        }
    }
    FrameColor = opts.FrameColor();
    BorderColor = opts.BordersColor();

    setWindowTitle(QStringLiteral("Gallery Options"));
    setFixedSize(kWidth, kHeight);
    BuildControls();
    ScaleWindow();
    ApplyLook();
    // Values are shown before handlers are bound, so setting them programmatically triggers no
    // handler.
    ShowValues();
    BindHandlers();
    // Only surfaces on their own pattern, with a stored name but no loaded image, are decoded.
    // usesIfRead is false, so they keep using a pattern even if the file does not read. This runs
    // after the controls exist because the decode shows the colour in the preview meanwhile.
    for (size_t i = 0; i < 3; ++i)
        if (SurfUsePattern[i] && !SurfImgs[i] && !SurfUseAlbum[i] && !SurfPatterns[i].isEmpty())
            LoadSurfacePattern(int(i), LocalPath(SurfPatterns[i]), false);
}

TGalOpts::~TGalOpts() {
    // Preview widgets are children deleted by the QWidget base only after this class's image
    // members are gone, so each preview is detached from its image first.
    for (ObImgBox* box : SurfPreviews) box->SetImage(nullptr);
}

// Stored names are resolved by the album, the same way for surface patterns and the album
// background.
QString TGalOpts::LocalPath(const QByteArray& stored) const { return Album->LocalPath(stored); }

// All rectangles are base coordinates within their parent box; m_bold gathers the widgets that get
// the bold font at the end and again after scaling.
void TGalOpts::BuildControls() {
    OrbImgUt::TImgCtx* ctx = Core->ImgCtx.get();
    const QFont bold = ObStdFontStyled(true, false);

    EngineBox = MakeOuterBox(this, QStringLiteral(" 3D Engine "), {8, 17, 178, 50}, Background, QColor(212, 121, 121));
    ViewBox = MakeOuterBox(this, QStringLiteral(" View Options "), {196, 8, 484, 68}, Background, QColor(111, 202, 181));
    StructureBox = MakeOuterBox(this, QStringLiteral(" Gallery Structure "), {8, 85, 523, 422}, Background,
                                QColor(88, 181, 202));
    ExploreBox = MakeOuterBox(this, QStringLiteral(" Explore Options "), {540, 85, 140, 322}, Background,
                              QColor(212, 161, 141));
    ButtonPanel = new ObPanel(this);
    ButtonPanel->SetBaseRect(577, 416, 66, 86);

    DirectX = MakeOpt(EngineBox, QStringLiteral("DirectX 9"), {12, 24, 70, 17}, true);
    // The "or" labels between radio pairs are kept in m_bold to stay bold.
    m_bold.push_back(MakeLabel(EngineBox, QStringLiteral("or"), {85, 25, 14, 15}, ObAlignCenter));
    OpenGL = MakeOpt(EngineBox, QStringLiteral("OpenGL"), {108, 24, 70, 17}, true);

    MakeLabel(ViewBox, QStringLiteral("Field of View"), {16, 22, 80, 15}, ObAlignCenter);
    FieldOfView = MakeList(ViewBox, {12, 37, 88, 21},
                           {QStringLiteral("30 Degrees"), QStringLiteral("45 Degrees"), QStringLiteral("50 Degrees"),
                            QStringLiteral("60 Degrees")});
    MakeLabel(ViewBox, QStringLiteral("Resolution"), {133, 22, 66, 15}, ObAlignCenter);
    Resolution = MakeList(ViewBox, {114, 37, 104, 21},
                          {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")});
    MakeLabel(ViewBox, QStringLiteral("Quality"), {264, 22, 46, 15}, ObAlignCenter);
    Quality = MakeList(ViewBox, {232, 37, 110, 21},
                       {QStringLiteral("Grainy"), QStringLiteral("Mediocre"), QStringLiteral("Okay"),
                        QStringLiteral("Good"), QStringLiteral("Better"), QStringLiteral("Smooth")});
    HideTitles = MakeOpt(ViewBox, QStringLiteral("Hide Titles"), {381, 20, 80, 17});
    HideNavBar = MakeOpt(ViewBox, QStringLiteral("Hide Navigation Bar"), {358, 44, 122, 17});

    StylesBox = MakeInnerBox(StructureBox, QStringLiteral(" Gallery Styles "), {8, 22, 356, 74}, QColor(191, 151, 121));
    MakeLabel(StructureBox, QStringLiteral("Gallery Sequence"), {20, 108, 88, 15});
    Sequence = MakeList(StructureBox, {110, 105, 84, 21}, {QStringLiteral("Random"), QStringLiteral("Sequential")});
    MakeLabel(StructureBox, QStringLiteral("Maximum Photos"), {222, 108, 84, 15});
    // Key k shows 12 + 2k photos, from 12 to 28.
    MaxPhotos = MakeList(StructureBox, {308, 105, 40, 21}, Numbers(12, 9, 2));
    const QColor surfPaper(121, 151, 161);
    const std::array<QString, 3> surfNames{QStringLiteral(" Ceiling "), QStringLiteral(" Walls "),
                                           QStringLiteral(" Floor ")};
    // Three equal surface boxes side by side, at x 8, 128 and 248.
    for (size_t i = 0; i < 3; ++i)
        SurfBoxes[i] = MakeInnerBox(StructureBox, surfNames[i], {8 + 120 * int(i), 136, 116, 196}, surfPaper);
    Alternate = MakeOpt(StructureBox, QStringLiteral("Alternate Ceiling/Walls/Floor Backgrounds"), {76, 339, 232, 17});
    Alternate->SetTextColor(QColor(171, 151, 202), true);
    TilingBox = MakeInnerBox(StructureBox, QStringLiteral(" Pattern Tiling "), {23, 365, 326, 49}, QColor(101, 151, 131));
    FramesBox = MakeInnerBox(StructureBox, QStringLiteral(" Picture Frames "), {373, 22, 141, 160}, QColor(151, 131, 171));
    DoorsBox = MakeInnerBox(StructureBox, QStringLiteral(" Doors and Borders "), {373, 190, 141, 224},
                            QColor(151, 141, 121));

    const std::array<const char*, 6> styleNames{"Rectangular", "Corridor", "Rotunda", "Labyrinth", "Billboards", "Tower"};
    const std::array<QRect, 6> styleRects{QRect(22, 24, 90, 17),  QRect(22, 47, 70, 17),  QRect(150, 24, 80, 17),
                                          QRect(150, 47, 80, 17), QRect(268, 24, 80, 17), QRect(268, 47, 80, 17)};
    // Styles[i] is style i + 1; ShowValues uses that numbering.
    for (size_t i = 0; i < 6; ++i) Styles[i] = MakeOpt(StylesBox, QString::fromLatin1(styleNames[i]), styleRects[i]);

    for (size_t i = 0; i < 3; ++i) {
        ObTitleBox* box = SurfBoxes[i];
        SurfPreviews[i] = MakePreview<ObImgBox>(box, {3, 18, 108, 108}, ctx);
        SurfColorButtons[i] = MakeDialogButton(box, QStringLiteral("Choose Color"), {12, 131, 92, 19}, kColorInk,
                                               ObLook().ObStdFont);
        SurfPatternButtons[i] = MakeDialogButton(box, QStringLiteral("Choose Pattern"), {12, 152, 92, 19},
                                                 kPatternInk, ObLook().ObStdFont);
        UseAlbumPattern[i] = MakeOpt(box, QStringLiteral("Use Album Pattern"), {4, 175, 108, 17});
        UseAlbumPattern[i]->SetTextColor(kUseAlbumInk, true);
    }

    Scale = MakeOpt(TilingBox, QStringLiteral("Scale"), {24, 23, 60, 17}, true);
    m_bold.push_back(MakeLabel(TilingBox, QStringLiteral("or"), {85, 24, 14, 15}, ObAlignCenter));
    Repeat = MakeOpt(TilingBox, QStringLiteral("Repeat"), {112, 23, 66, 17}, true);
    MakeLabel(TilingBox, QStringLiteral("Tile Density"), {200, 24, 60, 15});
    // Key k shows density k + 1, so ShowValues subtracts 1 from the stored density.
    TileDensity = MakeList(TilingBox, {261, 21, 40, 21}, Numbers(1, 12));

    ShowFrames = MakeOpt(FramesBox, QStringLiteral("Show Picture Frames"), {9, 23, 128, 17});
    FrameCaption = MakeLabel(FramesBox, QString(), {10, 48, 120, 14}, ObAlignCenter);
    FrameBox = MakeStepperPreview(FramesBox, {8, 62, 124, 23}, ctx, true);
    FrameColorButton = MakeDialogButton(FramesBox, QStringLiteral("Choose Frame Color"), {14, 88, 112, 19},
                                        kColorInk, ObLook().ObStdFont);
    MakeLabel(FramesBox, QStringLiteral("Picture Frame Width"), {10, 117, 120, 14}, ObAlignCenter);
    // Frame width runs from 1 to 20; ViewDistance below runs from 1 to 11.
    FrameWidth = MakeSlider(FramesBox, {10, 131, 100, 22}, 20);
    FrameWidthValue = MakeLabel(FramesBox, QString(), {110, 133, 19, 16}, ObAlignRight);

    MakeLabel(DoorsBox, QStringLiteral("Doors Appearance"), {10, 22, 120, 14}, ObAlignCenter);
    DoorBox = MakeStepperPreview(DoorsBox, {13, 36, 114, 97}, ctx, false);
    ShowBorders = MakeOpt(DoorsBox, QStringLiteral("Show Borders"), {25, 141, 118, 17});
    BorderCaption = MakeLabel(DoorsBox, QString(), {10, 162, 120, 14}, ObAlignCenter);
    BorderBox = MakeStepperPreview(DoorsBox, {8, 176, 124, 21}, ctx, true);
    BorderColorButton = MakeDialogButton(DoorsBox, QStringLiteral("Choose Color"), {24, 199, 92, 19}, kColorInk,
                                         ObLook().ObStdFont);

    MakeLabel(ExploreBox, QStringLiteral("Relative Velocity"), {20, 22, 100, 14}, ObAlignCenter);
    Velocity = MakeSlider(ExploreBox, {10, 36, 100, 22}, 20);
    VelocityValue = MakeLabel(ExploreBox, QString(), {110, 39, 19, 16}, ObAlignRight);
    MakeLabel(ExploreBox, QStringLiteral("Motion Smoothness"), {20, 64, 100, 14}, ObAlignCenter);
    Smoothness = MakeSlider(ExploreBox, {10, 78, 100, 22}, 20);
    SmoothnessValue = MakeLabel(ExploreBox, QString(), {110, 81, 19, 16}, ObAlignRight);
    ViewPhotos = MakeOpt(ExploreBox, QStringLiteral("View Photos"), {30, 111, 88, 17});
    MakeLabel(ExploreBox, QStringLiteral("View Seconds"), {11, 141, 75, 15}, ObAlignRight);
    ViewSecs = new ObEditNo(ExploreBox);
    ViewSecs->SetBaseRect(91, 138, 33, 21);
    // Like the main window's seconds fields: dark ink on drawn paper.
    ViewSecs->SetInk(Qt::black);
    ViewSecs->SetNoBackground(false);
    MakeLabel(ExploreBox, QStringLiteral("Photo View Distance"), {18, 172, 104, 14}, ObAlignCenter);
    ViewDistance = MakeSlider(ExploreBox, {10, 186, 100, 22}, 11);
    ViewDistanceValue = MakeLabel(ExploreBox, QString(), {110, 189, 19, 16}, ObAlignRight);
    MakeLabel(ExploreBox, QStringLiteral("Look At While Moving"), {15, 218, 110, 14}, ObAlignCenter);
    LookAt = MakeList(ExploreBox, {15, 233, 110, 21},
                      {QStringLiteral("Next Photo"), QStringLiteral("Motion Direction"), QStringLiteral("Random Choice")});
    ViewFromCenter = MakeOpt(ExploreBox, QStringLiteral("View From Center"), {18, 268, 108, 17});
    SoundEffects = MakeOpt(ExploreBox, QStringLiteral("Sound Effects"), {26, 295, 92, 17});

    SaveButton = MakeDialogButton(ButtonPanel, QStringLiteral("Save"), {0, 0, 66, 22}, QColor(101, 141, 222), bold);
    CancelButton = MakeDialogButton(ButtonPanel, QStringLiteral("Cancel"), {0, 32, 66, 22}, QColor(222, 101, 101), bold);
    HelpButton = MakeDialogButton(ButtonPanel, QStringLiteral("Help"), {0, 64, 66, 22}, QColor(101, 222, 141), bold);
    // Value labels and the three buttons join the "or" labels in the bold list.
    m_bold.insert(m_bold.end(), {FrameWidthValue, VelocityValue, SmoothnessValue, ViewDistanceValue, SaveButton,
                                 CancelButton, HelpButton});
    for (QWidget* w : m_bold) w->setFont(bold);
}

void TGalOpts::ScaleWindow() {
    // With size choice 'n' the dialog keeps its base size and fonts, so the bold fonts set in
    // BuildControls stay.
    if (ObLook().ObSizeCh == 'n') return;
    setFixedSize(ObScaleX(kWidth), ObScaleY(kHeight));
    // Boxes and the button panel scale their child layouts; the previews are scaled separately
    // below.
    for (ObTitleBox* box : {EngineBox, ViewBox, StructureBox, ExploreBox, StylesBox, SurfBoxes[0], SurfBoxes[1],
                            SurfBoxes[2], TilingBox, FramesBox, DoorsBox})
        box->ScaleLayout(true);
    ButtonPanel->ScaleLayout(true);
    // The casts give the braced list one element type, since the stepper previews are SpinImgBox.
    for (ObImgBox* box : {SurfPreviews[0], SurfPreviews[1], SurfPreviews[2], static_cast<ObImgBox*>(FrameBox),
                          static_cast<ObImgBox*>(DoorBox), static_cast<ObImgBox*>(BorderBox)})
        box->ScaleBox();
    // Scaling gave every label the plain font; the bold ones get theirs back.
    const QFont bold = ObStdFontStyled(true, false);
    for (QWidget* w : m_bold) w->setFont(bold);
}

// Only looks 'S' and 'C' recolour the dialog; any other look keeps the default colours.
void TGalOpts::ApplyLook() {
    const ObLookSettings& look = ObLook();
    const std::array<ObPanel*, 5> outer{EngineBox, ViewBox, StructureBox, ExploreBox, ButtonPanel};
    const std::array<ObTitleBox*, 7> inner{StylesBox, SurfBoxes[0], SurfBoxes[1], SurfBoxes[2],
                                           TilingBox, FramesBox, DoorsBox};
    if (look.ObLookCh == 'S' || look.ObLookCh == 'C') {
        const bool s = look.ObLookCh == 'S';
        Background = s ? SColorPaper() : look.ObLookColor3;
        const QColor outerFill = s ? SColorFace() : look.ObLookColor1;
        const QColor innerFill = s ? SColorPaper() : look.ObLookColor3;
        for (ObPanel* p : outer) s ? p->ApplyLookS(outerFill) : p->ApplyLookC(outerFill);
        for (ObTitleBox* b : inner) {
            s ? b->ApplyLookS(innerFill) : b->ApplyLookC(innerFill);
            // An inner box's caption sits on its outer box, so its paper takes the outer fill
            // rather than the inner one.
            b->Caption().SetPaper(outerFill, false);
        }
    }
    // Only the four outer title boxes get the frame; the button panel does not.
    if (look.ObFrameOn)
        for (ObTitleBox* b : {EngineBox, ViewBox, StructureBox, ExploreBox}) b->SetFrame(ObFrame::ThinOutset);
}

void TGalOpts::ShowValues() {
    const TGalOptsRec& rec = Core->GalOpts;
    const TAlbumOpts& opts = Album->Opts;

    // 'O' selects OpenGL (1); any other stored engine selects DirectX 9 (0).
    SetEngine(rec.Engine() == 'O' ? 1 : 0);
    const float fov = rec.FieldOfView();
    // Values between listed angles round down to the lower entry; e.g. 55 selects key 2, "50
    // Degrees", and anything under 45 selects 30.
    FieldOfView->SetKey(fov < 45 ? 0 : fov < 50 ? 1 : fov < 60 ? 2 : 3);
    const int tex = rec.TexSize();
    // Texture size 700 falls in 512..1023 and shows "Medium".
    Resolution->SetKey(tex < 512 ? 0 : tex < 1024 ? 1 : 2);
    // A stored value outside a list's keys selects nothing.
    Quality->SetKey(rec.Quality() - 1);
    HideTitles->setChecked(rec.HideTitles());
    HideNavBar->setChecked(rec.HideNavBar());

    for (size_t i = 0; i < 6; ++i) Styles[i]->setChecked(rec.StyleEnabled(int(i) + 1));
    Sequence->SetKey(rec.Sequence());
    // The key is half the gap between the maximum and minimum photo counts; a gap of 8 gives key
    // 4.
    MaxPhotos->SetKey((rec.MaxPhotos() - rec.MinPhotos()) / 2);
    for (size_t i = 0; i < 3; ++i) {
        ShowSurface(int(i));
        // The box is ticked only when the surface both uses the album pattern and has an image to
        // show.
        UseAlbumPattern[i]->setChecked(SurfImgs[i] && SurfUseAlbum[i]);
    }
    Alternate->setChecked(opts.Alternate());
    // 's' selects Scale (0); anything else selects Repeat.
    SetTiling(rec.Tiling() == 's' ? 0 : 1);
    TileDensity->SetKey(rec.TileDensity() - 1);

    ShowFrames->setChecked(opts.ShowFrames());
    FrameWidth->setValue(opts.FrameWidth());
    ShowBorders->setChecked(opts.ShowBorders());

    Velocity->setValue(rec.RelVelocity());
    Smoothness->setValue(rec.MotionSmoothness());
    ViewPhotos->setChecked(rec.ViewPhotos());
    ViewSecs->SetValue(rec.ViewSecs());
    // The slider counts distance in 0.4 steps above 1.0, rounded to the nearest step: 3.0 gives
    // (2.0 / 0.4) + 0.5 = 5.5, so 5; 1.0 gives 0, which the slider shows as 1.
    ViewDistance->setValue(int((rec.ViewDistance() - 1.0f) / 0.4f + 0.5f));
    // 'r' selects Random Choice and 'f' Motion Direction; any other value selects Next Photo.
    LookAt->SetKey(rec.LookAt() == 'r' ? 2 : rec.LookAt() == 'f' ? 1 : 0);
    ViewFromCenter->setChecked(rec.ViewFromCenter());
    SoundEffects->setChecked(rec.SoundEffects());
    // No handlers are bound yet, so the value labels are filled by hand here.
    for (const auto& [slider, label] : SliderLabels()) ShowSliderValue(slider, label);

    FrameStep = FrameStepOf(opts.FrameChoice());
    // Doors have 12 images and borders 9; a choice above that count becomes a random image.
    DoorStep = ChoiceStepOf(opts.DoorChoice(), 12);
    BorderStep = ChoiceStepOf(opts.BorderChoice(), 9);
    // Both the shown and the default background of the strips are set to the stored colour.
    FrameBox->Bkg = FrameBox->DefBkg = ColorFromRef(FrameColor);
    BorderBox->Bkg = BorderBox->DefBkg = ColorFromRef(BorderColor);
    // A step of 0 only shows the current choice.
    StepFrame(0);
    StepDoor(0);
    StepBorder(0);
}

// One table of sliders and their value labels, used both to show values and to bind updates.
std::array<std::pair<ObSlider*, ObText*>, 4> TGalOpts::SliderLabels() const {
    return {{{FrameWidth, FrameWidthValue}, {Velocity, VelocityValue}, {Smoothness, SmoothnessValue},
             {ViewDistance, ViewDistanceValue}}};
}

void TGalOpts::BindHandlers() {
    connect(DirectX, &QAbstractButton::clicked, this, [this] { SetEngine(0); });
    connect(OpenGL, &QAbstractButton::clicked, this, [this] { SetEngine(1); });
    connect(Scale, &QAbstractButton::clicked, this, [this] { SetTiling(0); });
    connect(Repeat, &QAbstractButton::clicked, this, [this] { SetTiling(1); });
    for (const auto& pair : SliderLabels())
        connect(pair.first, &QSlider::valueChanged, pair.second, [pair] { ShowSliderValue(pair.first, pair.second); });
    for (int i = 0; i < 3; ++i) {
        // The surface index is captured by value; each surface's three controls share it.
        connect(SurfColorButtons[size_t(i)], &QAbstractButton::clicked, this, [this, i] { PickColor(i); });
        connect(SurfPatternButtons[size_t(i)], &QAbstractButton::clicked, this, [this, i] { SelectPattern(i); });
        connect(UseAlbumPattern[size_t(i)], &QAbstractButton::clicked, this, [this, i] { LoadPatternPreview(i); });
    }
    // 11 and 22 are the PickColor codes for the picture frames and the borders.
    connect(FrameColorButton, &QAbstractButton::clicked, this, [this] { PickColor(11); });
    connect(BorderColorButton, &QAbstractButton::clicked, this, [this] { PickColor(22); });
    // The steppers report clicks through a callback member rather than a signal, so each gets a
    // lambda.
    FrameBox->OnStep = [this](int d) { StepFrame(d); };
    DoorBox->OnStep = [this](int d) { StepDoor(d); };
    BorderBox->OnStep = [this](int d) { StepBorder(d); };
    connect(SaveButton, &QAbstractButton::clicked, this, &TGalOpts::Save);
    connect(CancelButton, &QAbstractButton::clicked, this, &SubDialog::Cancel);
    connect(HelpButton, &QAbstractButton::clicked, this, &TGalOpts::ShowHelp);
}

// The dialog lives on the stack for the modal run, and the empty picker selects the default colour
// picker.
void RunGalOpts(QWidget* owner, TAppCore& core, TAlbum& album, OrbImgUt::FileDialogs& files) {
    TGalOpts dialog(&core, &album, files, {}, owner);
    dialog.Execute();
}
