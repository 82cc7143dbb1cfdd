// Reading the product key into the core.
#include "core/TAppCore.h"
#include "core/option_records.h"
#include "platform/config_store.h"
#include "platform/help_window.h"

void TAppCore::LoadRegistry() {
    const ProductKeyValues v = ReadProductKey(Config());
    AutoAlbum = v.autoAlbum;
    DefBkgFl = v.defBkgFl;
    DefFont = v.defFont;
    VidDir = v.vidDir;

    // The work area is asked for only when the size class has to be chosen.
    std::optional<QSize> workArea;
    if (!v.tvrOpts) workArea = WorkArea();
    TvrOpts = TTvrOptsRec::FromProductKey(v.tvrOpts, VerNo, workArea);
    GalOpts = TGalOptsRec::FromProductKey(v.galOpts, VerNo);
    FrameScale = 0.11f;

    AnClOpts = v.anClOpts.value_or(TAnClOptsRec::Defaults());
    ColorState.LoadFrom(AnClOpts);
    ColorPeriod = AnClOpts.ColorPeriodMs();

    DefAppr = v.defAppr.value_or(TDefApprRec::Defaults());
    if (DefFont.isEmpty()) DefFont = QStringLiteral("Arial");
    if (VidDir.isEmpty()) VidDir = CommonDir + QStringLiteral("Video");
    CurVideo.clear();
    // The product key names no help file; the settings holder may name one.
    HlpFile = m_env.folders.programDir + AppName + QStringLiteral(".chm");
    HelpCookie = Help().Initialize();
}

std::optional<QSize> TAppCore::WorkArea() const {
    return m_env.workArea ? m_env.workArea() : DesktopWorkArea();
}
