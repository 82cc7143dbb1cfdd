/*
 * Builds the screensaver configuration window, fills it from stored settings and draws its
 * background preview. The constructor creates a TSaverSettings it owns, whose core and album the
 * window then uses. It lays the controls out at a design size of 510 by 540, scales the window
 * when the look asks for it, fixes that size and applies the look before showing values and
 * connecting buttons. The background is the saver's own colour and pattern or the album's; a
 * pattern decodes in the background through m_previewPrep, and each result recomposes m_canvas.
 * paintEvent only copies m_canvas to the window.
 */
#include "config/TTavSSCfg.h"

#include <QPainter>
#include <QPixmap>

#include "config/sub_dialog.h"
#include "core/TAlbum.h"
#include "core/TSaverSettings.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "imglib/file_dialogs.h"
#include "imglib/elide_text.h"
#include "widgets/ObButton.h"
#include "widgets/ObDrop.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObLook.h"
#include "widgets/ObOpt.h"
#include "widgets/ObPanel.h"
#include "widgets/ObSep.h"
#include "widgets/ObText.h"
#include "widgets/ObTitleBox.h"
#include "widgets/OrbPix.h"

using OrbImgUt::TDibImg;

namespace {

// Unscaled window size; the control rectangles below are in the same units, and ScaleWindow
// multiplies the window by the look's scale.
constexpr int kDesignW = 510, kDesignH = 540;

// Fixed colours for group captions, the audio source group, the path fields and the Select
// buttons.
const QColor kCaptionInk(202, 181, 151);
const QColor kSourcePaper(151, 141, 121);
const QColor kSourceFill(11, 18, 26);
const QColor kFieldPaper(171, 171, 171);
const QColor kSelectInk(222, 202, 151);

QFont BoldStdFont() { return ObStdFontStyled(true, false); }

// Buttons take the bold standard font and their own ink colour.
ObButton* MakeButton(QWidget* parent, const QString& text, const QRect& design, const QColor& ink) {
    return MakeDialogButton(parent, text, design, ink, BoldStdFont());
}

// radio is handed to SetSwitchImage; the exclusive choices, show type and audio source, pass true.
ObOpt* MakeOpt(QWidget* parent, const QString& text, QRect r, bool radio = false) {
    auto* o = new ObOpt(text, parent);
    o->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    o->SetSwitchImage(radio);
    return o;
}

ObText* MakeLabel(QWidget* parent, const QString& text, QRect r) {
    auto* t = new ObText(text, parent);
    t->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    t->SetAlign(ObAlignCenter);
    return t;
}

// A path shown shortened, dark on light, in a thin inset frame.
ObText* MakePathField(QWidget* parent, QRect r) {
    ObText* t = MakeLabel(parent, QString(), r);
    t->SetFrame(ObFrame::ThinInset);
    t->SetInk(Qt::black);
    t->SetPaper(kFieldPaper, true);
    return t;
}

// The seconds fields draw their paper, unlike the widget's own transparent style.
ObEditNo* MakeSecsField(QWidget* parent, QRect r) {
    auto* e = new ObEditNo(parent);
    e->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    e->SetInk(Qt::black);
    e->SetNoBackground(false);
    return e;
}

// Each titled group takes the given caption paper and the shared caption ink.
ObTitleBox* MakeGroup(QWidget* parent, const QString& caption, QRect r, const QColor& paper) {
    auto* box = new ObTitleBox(parent);
    box->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    box->SetTitle(caption, paper, kCaptionInk, 2, 1);
    return box;
}

ObPanel* MakePanel(QWidget* parent, QRect r) {
    auto* p = new ObPanel(parent);
    p->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    return p;
}

// Where the tiling starts inside the tile so that the tiles sit centred on an area: a tile
// narrower than the area shows only its last (area mod tile) / 2 pixels first; a wider one shows
// its middle.
int TileOrigin(int tile, int area) {
    // Tile 64 on an area of 510: 510 mod 64 is 62, so drawing starts at pixel 33 and the first
    // tile shows 31 pixels. A tile that divides the area starts at 0, which the final mod tile
    // gives. Tile 600 on 510 starts at 45.
    return tile < area ? (tile - (area % tile) / 2) % tile : (tile - area) / 2;
}

}  // namespace

TTavSSCfg::TTavSSCfg(TCoreEnv env, TCfgDialogs dialogs) : QWidget(nullptr), m_dialogs(std::move(dialogs)) {
    Settings = std::make_unique<TSaverSettings>(this, std::move(env));
    Core = Settings->Core.get();
    // m_files is created only when a file-dialog factory is supplied.
    if (m_dialogs.fileDialogs) m_files = m_dialogs.fileDialogs(*Core);
    Album = Settings->Album.get();
    AlbumPath = Settings->AlbumPath;

    // With OwnBkg the saver's own pattern and colour are used; otherwise the album's, with its
    // pattern turned into a local path.
    OwnBkg = Settings->Cfg.OwnBkg();
    if (OwnBkg) {
        BkgPattern = Settings->BkgPatternFile;
        BkgColor = Settings->Cfg.BkgColor();
    } else {
        BkgPattern = Album->LocalPath(Album->BkgPattern);
        BkgColor = Album->Opts.BkgColor();
    }

    setWindowIcon(QPixmap::fromImage(OrbPix::Get(OrbPix::kTSSIcon)));
    setWindowTitle(QStringLiteral("Tavro Screensaver Configuration"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Controls are built at the design size; scaling, when wanted, follows.
    setGeometry(0, 0, kDesignW, kDesignH);
    BuildControls();
    // Any size setting other than 'n' scales the window and its panels.
    if (ObLook().ObSizeCh != 'n') ScaleWindow();
    // The window keeps its scaled size, and the canvas is composed at that same size.
    setFixedSize(size());
    PaintW = width();
    PaintH = height();
    ApplyLook();

    const TTavSSCfgRec& cfg = Settings->Cfg;
    ShowSlideValues(cfg.ShowType(), cfg.Sequence(), cfg.ShowSecs(), cfg.ShowTitles(), cfg.AnimImage(), cfg.AnimBkg(),
                    cfg.ColorSecs());
    ShowAVValues(Settings->AVCfg);
    // A play directory stored for the saver wins; otherwise the album's is used.
    PlayDir = Settings->PlayDir.isEmpty() ? AlbumPlayDir() : Settings->PlayDir;
    ShowPaths();
    BindHandlers();
    // The preview starts last, once the controls and the paint size exist, since its result
    // repaints the window.
    LoadPreview();
}

TTavSSCfg::~TTavSSCfg() {
    // Torn down in this order: the preview preparation first, whose callback uses this window,
    // then m_files, which was made from *Core; Settings goes last, as Core and Album point into
    // it.
    m_previewPrep.reset();
    m_files.reset();
    BkgImg.reset();
    Settings.reset();
}

// Every rectangle is x, y, width, height in design units, relative to the group or panel that owns
// the control.
void TTavSSCfg::BuildControls() {
    Controls& c = m_ctl;
    c.typeBox = MakeGroup(this, QStringLiteral(" Slide Show Type "), {72, 10, 366, 92}, CaptionPaper);
    c.albumPages = MakeOpt(c.typeBox, QStringLiteral("Album Pages"), {20, 24, 90, 17}, true);
    c.individualPhotos = MakeOpt(c.typeBox, QStringLiteral("Individual Photos"), {120, 24, 110, 17}, true);
    c.sequenceLabel = MakeLabel(c.typeBox, QStringLiteral("Sequence"), {50, 48, 70, 14});
    c.sequence = new ObDrop(c.typeBox);
    c.sequence->SetBaseRect(8, 62, 152, 21);
    c.sequence->SetColors(Qt::black, kFieldPaper, ObLook().ObStdFont);
    c.sequence->SetFrame(ObFrame::Inset);
    c.sequence->AddItem(0, QStringLiteral("Sequential - Begin Start"));
    c.sequence->AddItem(1, QStringLiteral("Sequential - Begin Random"));
    c.sequence->AddItem(2, QStringLiteral("Random"));
    c.showSecsLabel = MakeLabel(c.typeBox, QStringLiteral("Show Secs"), {167, 48, 60, 14});
    c.showSecs = MakeSecsField(c.typeBox, {180, 62, 34, 21});
    c.typeSep = new ObSep(c.typeBox);
    c.typeSep->SetBaseRect(238, 16, 2, 74);
    c.exploreGalleries = MakeOpt(c.typeBox, QStringLiteral("Explore Galleries"), {254, 24, 102, 17}, true);
    c.galleryOptions = MakeButton(c.typeBox, QStringLiteral("Gallery Options"), {254, 58, 100, 22}, {55, 151, 181});

    c.animBox = MakeGroup(this, QStringLiteral(" Animate Colors "), {72, 111, 366, 70}, CaptionPaper);
    c.imageColors = MakeOpt(c.animBox, QStringLiteral("Image Colors"), {16, 23, 90, 18});
    c.backgroundColors = MakeOpt(c.animBox, QStringLiteral("Background Colors"), {16, 45, 130, 18});
    c.colorSecsLabel = MakeLabel(c.animBox, QStringLiteral("Color Secs"), {140, 25, 68, 14});
    c.colorSecs = MakeSecsField(c.animBox, {157, 39, 34, 21});
    c.animOptions =
        MakeButton(c.animBox, QStringLiteral("Animate Colors Options"), {220, 30, 138, 22}, {222, 161, 141});

    c.bkgBox = MakeGroup(this, QStringLiteral(" Background "), {72, 190, 280, 52}, CaptionPaper);
    c.selectColor = MakeButton(c.bkgBox, QStringLiteral("Select Color"), {8, 24, 74, 20}, {111, 202, 181});
    c.selectPattern = MakeButton(c.bkgBox, QStringLiteral("Select Pattern"), {84, 24, 86, 20}, {202, 131, 131});
    c.revert = MakeButton(c.bkgBox, QStringLiteral("Revert to Original"), {172, 24, 102, 20}, {111, 171, 202});

    c.titlesPanel = MakePanel(this, {358, 203, 80, 22});
    c.showTitles = MakeOpt(c.titlesPanel, QStringLiteral("Show Titles"), {2, 2, 76, 18});

    c.avBox = MakeGroup(this, QStringLiteral(" Audio/Video Options "), {72, 251, 366, 178}, CaptionPaper);
    c.playAudio = MakeOpt(c.avBox, QStringLiteral("Play Audio"), {35, 24, 76, 17});
    c.loop = MakeOpt(c.avBox, QStringLiteral("Loop"), {144, 24, 50, 17});
    c.showAudioPlayer = MakeOpt(c.avBox, QStringLiteral("Show Audio Player"), {224, 24, 118, 17});
    // The audio source group sits inside the audio/video group with its own caption colours, a
    // thin inset frame and a dark fill.
    c.sourceBox = new ObTitleBox(c.avBox);
    c.sourceBox->SetBaseRect(5, 48, 354, 96);
    c.sourceBox->SetTitle(QStringLiteral(" Audio Source "), kSourcePaper, Qt::black, 0, 1);
    c.sourceBox->SetFrame(ObFrame::ThinInset);
    c.sourceBox->Bkg = c.sourceBox->DefBkg = kSourceFill;
    c.albumAudios = MakeOpt(c.sourceBox, QStringLiteral("Album Audios"), {10, 22, 88, 18}, true);
    c.playWithPhotos = MakeOpt(c.sourceBox, QStringLiteral("Play with Photos"), {113, 22, 104, 18});
    c.orLabel = MakeLabel(c.sourceBox, QStringLiteral("or"), {220, 24, 14, 14});
    c.orLabel->setFont(BoldStdFont());
    c.playContinuously = MakeOpt(c.sourceBox, QStringLiteral("Play Continuously"), {244, 22, 106, 18});
    c.audioCd = MakeOpt(c.sourceBox, QStringLiteral("Audio CD"), {10, 46, 66, 18}, true);
    c.randomSequence = MakeOpt(c.sourceBox, QStringLiteral("Random Sequence"), {158, 46, 120, 18});
    c.playDirectory = MakeOpt(c.sourceBox, QStringLiteral("Play Directory"), {10, 70, 88, 18}, true);
    c.playDirField = MakePathField(c.sourceBox, {100, 70, 204, 18});
    c.selectPlayDir = MakeButton(c.sourceBox, QStringLiteral("Select"), {308, 70, 40, 18}, kSelectInk);
    c.playVideos = MakeOpt(c.avBox, QStringLiteral("Play Album Videos"), {38, 154, 120, 17});
    c.showVideoControls = MakeOpt(c.avBox, QStringLiteral("Show Video Controls"), {212, 154, 130, 17});

    c.albumBox = MakeGroup(this, QStringLiteral(" Tavro Album to Display "), {72, 438, 366, 48}, CaptionPaper);
    c.albumField = MakePathField(c.albumBox, {10, 22, 299, 18});
    c.selectAlbum = MakeButton(c.albumBox, QStringLiteral("Select"), {313, 22, 40, 18}, kSelectInk);

    c.buttonPanel = MakePanel(this, {72, 508, 366, 22});
    c.save = MakeButton(c.buttonPanel, QStringLiteral("Save"), {0, 0, 60, 22}, {101, 141, 222});
    c.cancel = MakeButton(c.buttonPanel, QStringLiteral("Cancel"), {102, 0, 60, 22}, {222, 101, 101});
    c.about = MakeButton(c.buttonPanel, QStringLiteral("About"), {204, 0, 60, 22}, {202, 202, 101});
    c.help = MakeButton(c.buttonPanel, QStringLiteral("Help"), {306, 0, 60, 22}, {101, 222, 141});
}

void TTavSSCfg::ScaleWindow() {
    const ObLookSettings& s = ObLook();
    // Rounded to the nearest pixel: a scale of 1.25 makes the width 510 * 1.25 + 0.5, which
    // truncates to 638.
    resize(int(float(kDesignW) * s.ObScaleX + 0.5f), int(float(kDesignH) * s.ObScaleY + 0.5f));
    const Controls& c = m_ctl;
    // Each group and panel is rescaled, the nested source group included.
    for (ObPanel* p : std::initializer_list<ObPanel*>{c.typeBox, c.animBox, c.bkgBox, c.titlesPanel, c.avBox,
                                                      c.sourceBox, c.albumBox, c.buttonPanel})
        p->ScaleLayout(true);
    // Scaling gives every control the plain font; these keep their bold one.
    const QFont bold = BoldStdFont();
    for (QWidget* w : std::initializer_list<QWidget*>{c.galleryOptions, c.animOptions, c.orLabel, c.save, c.cancel,
                                                      c.about, c.help})
        w->setFont(bold);
}

void TTavSSCfg::ApplyLook() {
    const ObLookSettings& s = ObLook();
    const Controls& c = m_ctl;
    const std::initializer_list<ObPanel*> outer{c.typeBox, c.animBox, c.bkgBox, c.titlesPanel, c.avBox, c.albumBox,
                                                c.buttonPanel};
    // Look 'S' uses the system face colour and 'C' the look's own colours; any other look keeps
    // the colours given when building.
    if (s.ObLookCh == 'S') {
        for (ObPanel* p : outer) p->ApplyLookS(SColorFace());
        // The source group takes a different paper from the outer groups, while its caption takes
        // the outer groups' colour.
        c.sourceBox->ApplyLookS(SColorPaper());
        c.sourceBox->Caption().SetPaper(SColorFace(), false);
    } else if (s.ObLookCh == 'C') {
        for (ObPanel* p : outer) p->ApplyLookC(s.ObLookColor1);
        c.sourceBox->ApplyLookC(s.ObLookColor3);
        c.sourceBox->Caption().SetPaper(s.ObLookColor1, false);
    }
    // With frames on, the five titled groups get a thin outset frame; the two plain panels and the
    // source group keep theirs.
    if (s.ObFrameOn)
        for (ObTitleBox* box : {c.typeBox, c.animBox, c.bkgBox, c.avBox, c.albumBox})
            box->SetFrame(ObFrame::ThinOutset);
}

void TTavSSCfg::BindHandlers() {
    const Controls& c = m_ctl;
    // bind connects a handler that takes no index; bindIndex captures a fixed index for the
    // handlers that take one.
    auto bind = [this](QAbstractButton* b, auto handler) { connect(b, &QAbstractButton::clicked, this, handler); };
    auto bindIndex = [this](QAbstractButton* b, void (TTavSSCfg::*handler)(int), int i) {
        connect(b, &QAbstractButton::clicked, this, [this, handler, i] { (this->*handler)(i); });
    };
    // Show type 0 is album pages, 1 individual photos and 2 explore galleries; play mode 0 plays
    // with photos and 1 continuously; audio source 0 is the album, 1 the CD and 2 a directory.
    bindIndex(c.albumPages, &TTavSSCfg::SetShowType, 0);
    bindIndex(c.individualPhotos, &TTavSSCfg::SetShowType, 1);
    bindIndex(c.exploreGalleries, &TTavSSCfg::SetShowType, 2);
    bindIndex(c.playWithPhotos, &TTavSSCfg::SetPlayMode, 0);
    bindIndex(c.playContinuously, &TTavSSCfg::SetPlayMode, 1);
    bindIndex(c.albumAudios, &TTavSSCfg::SetAudioSource, 0);
    bindIndex(c.audioCd, &TTavSSCfg::SetAudioSource, 1);
    bindIndex(c.playDirectory, &TTavSSCfg::SetAudioSource, 2);
    bind(c.galleryOptions, &TTavSSCfg::ShowGalOpts);
    bind(c.animOptions, &TTavSSCfg::ShowAniColOpts);
    bind(c.selectColor, &TTavSSCfg::SelectColor);
    bind(c.selectPattern, &TTavSSCfg::SelectPattern);
    bind(c.revert, &TTavSSCfg::RevertBackground);
    bind(c.selectPlayDir, &TTavSSCfg::ChoosePlayDir);
    bind(c.selectAlbum, &TTavSSCfg::SelectAlbum);
    bind(c.save, &TTavSSCfg::Save);
    bind(c.cancel, &TTavSSCfg::Cancel);
    bind(c.about, &TTavSSCfg::ShowAbout);
    bind(c.help, &TTavSSCfg::ShowHelp);
}

// ---- values ----

void TTavSSCfg::ShowSlideValues(int type, int sequence, int showSecs, bool titles, bool animImage, bool animBkg,
                                int colorSecs) {
    const Controls& c = m_ctl;
    // Type 0 stays 0, 2 or more becomes 2, and anything else, a negative value included, becomes
    // 1.
    SetShowType(type == 0 ? 0 : type >= 2 ? 2 : 1);
    // A stored sequence outside the list selects no entry; Save then keeps the stored one.
    c.sequence->SetKey(sequence);
    c.showSecs->SetValue(showSecs);
    c.showTitles->setChecked(titles);
    c.imageColors->setChecked(animImage);
    c.backgroundColors->setChecked(animBkg);
    c.colorSecs->SetValue(colorSecs);
}

void TTavSSCfg::ShowAVValues(const TTavAVCfgRec& av) {
    const Controls& c = m_ctl;
    c.playAudio->setChecked(av.PlayAudio());
    c.loop->setChecked(av.Loop());
    c.showAudioPlayer->setChecked(av.ShowAudioPlayer());
    const char source = av.AudioSource();
    // Source 'P' selects the directory, 'C' the CD, and any other character the album audios.
    SetAudioSource(source == 'P' ? 2 : source == 'C' ? 1 : 0);
    // Timing 'C' selects continuous play; anything else plays with the photos.
    SetPlayMode(av.AudioTiming() == 'C' ? 1 : 0);
    c.randomSequence->setChecked(av.RandomSeq());
    // Kept as a value only; no control shows it.
    SubDirs = av.IncludeSubDirs();
    c.playVideos->setChecked(av.PlayVideos());
    c.showVideoControls->setChecked(av.ShowVideoControls());
}

QString TTavSSCfg::AlbumPlayDir() const {
    // The album's own play directory, or its audio directory when none is set, as a local path.
    return Album->LocalPath(Album->PlayDir.isEmpty() ? Album->AudioDir : Album->PlayDir);
}

void TTavSSCfg::ShowPaths() {
    const QFont& font = ObLook().ObStdFont;
    // Each path is shortened to its field's current width less 4 pixels, so this runs after any
    // scaling.
    for (auto [field, path] : {std::pair{m_ctl.playDirField, &PlayDir}, std::pair{m_ctl.albumField, &AlbumPath}})
        field->SetText(ElideText(*path, field->width() - 4, font));
}

// ---- background ----

void TTavSSCfg::TakeAlbumBackground() {
    // Replaces the saver's own background with the album's and reloads the preview.
    BkgColor = Album->Opts.BkgColor();
    BkgPattern = Album->LocalPath(Album->BkgPattern);
    OwnBkg = false;
    LoadPreview();
}

void TTavSSCfg::LoadPreview() {
    // No pattern: any decode still running is cancelled so its result cannot bring a picture back,
    // and the colour is painted at once.
    if (BkgPattern.isEmpty()) {
        m_previewPrep->Cancel();
        BkgImg.reset();
        Repaint();
        return;
    }
    // Until the decode reports, the canvas keeps the previous picture.
    m_previewPrep->Start({PatternFileJob(*Core, BkgPattern, true)}, [this](std::vector<PhotoPreparation::Result>& r) {
        // A pattern that cannot be loaded leaves the plain colour.
        BkgImg = std::move(r.front().img);
        Repaint();
    });
}

void TTavSSCfg::ComposeCanvas() {
    // A new canvas of the fixed window size is made on each call.
    m_canvas = QImage(PaintW, PaintH, QImage::Format_RGB32);
    QPainter p(&m_canvas);
    if (BkgImg && BkgImg->HasPixels()) {
        const QPixmap tile = QPixmap::fromImage(OrbImgUt::DibToQImage(*BkgImg));
        // The offset is the point of the tile drawn at the canvas corner, so the tiles sit centred
        // on the window as TileOrigin works out.
        p.drawTiledPixmap(m_canvas.rect(), tile,
                          QPoint(TileOrigin(tile.width(), PaintW), TileOrigin(tile.height(), PaintH)));
    } else {
        // Without a usable picture the whole canvas takes the background colour.
        p.fillRect(m_canvas.rect(), ColorFromRef(BkgColor));
    }
}

void TTavSSCfg::Repaint() {
    ComposeCanvas();
    // update only schedules the paint; paintEvent then copies the canvas.
    update();
}

void TTavSSCfg::paintEvent(QPaintEvent*) {
    // With the opaque-paint attribute set, this copy of the window-sized canvas is all that is
    // drawn.
    QPainter p(this);
    p.drawImage(0, 0, m_canvas);
}
