/*
 * Builds the one shared core: the image context, the version tag and number, the app folders, the
 * stored settings, random door, border and frame picks, and media initialisation. The destructor
 * releases the player first, closes the help window when a help session was opened, and drops the
 * image context last.
 */
#include "core/TAppCore.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "platform/gl_context.h"
#include "platform/help_window.h"
#include "platform/media_init.h"
#include "platform/random_source.h"

TAppCore::TAppCore(QWidget* owner, const QString& appName, TCoreEnv env)
    : Owner(owner), AppName(appName), m_env(std::move(env)) {
    ImgCtx = std::make_unique<OrbImgUt::TImgCtx>(m_env.config, QStringLiteral("Orbanel\\Tavro"),
                                                   m_env.folders.pictures);
    ImgCtx->ColOpts.SetU8(8, 1);
    // The 13-character tag plus its terminator fills all 14 bytes of VerTag.
    std::memcpy(VerTag, "TavroVer04.40", sizeof VerTag);
    VerNo = 440;
    InitFolders();
    LoadRegistry();
    // The limits given match the sizes of DoorImgs, BorderImgs and FrameCorners/FrameSides.
    DoorPick = m_env.random.Random(12);
    BorderPick = m_env.random.Random(9);
    FramePick = m_env.random.Random(13);
    FrameBase = m_env.random.Random(13);
    ComOk = platform::InitMedia();
}

TAppCore::~TAppCore() {
    // Normally gone with the show's window; the player may still use the core while it goes.
    AudPlay.reset();
    // Help is closed and uninitialised only when a nonzero cookie says a session was set up.
    if (HelpCookie != 0) {
        if (m_env.help.IsOpen()) m_env.help.Close();
        m_env.help.Uninitialize(HelpCookie);
    }
    ScreenImg.reset();
    GalleryImg.reset();
    for (auto& img : DoorImgs) img.reset();
    for (auto& img : BorderImgs) img.reset();
    for (auto& img : FrameCorners) img.reset();
    for (auto& img : FrameSides) img.reset();
    DoorOverlay.reset();
    DoorImg.reset();
    DoorImgMirror.reset();
    // The image context goes last; options it holds that are not stored stay unstored (a show
    // only reads the settings).
    ImgCtx.reset();
}

void TAppCore::InitFolders() {
    const platform::SystemFolders& f = m_env.folders;
    const QString programDir = platform::WithSlash(f.programDir);
    const auto appFolder = [&](const QString& base) {
        // An empty system folder falls back to the program folder. For example, a user data folder
        // "D:/Data" gives "D:/Data/<AppName>/".
        return (base.isEmpty() ? programDir : platform::WithSlash(base)) + AppName + '/';
    };
    CommonDir = appFolder(f.commonAppData);
    UserDir = appFolder(f.userAppData);

    TempDir = f.temp;
    // The temp folder is created when missing. If it cannot be had, temp files go to UserDir,
    // which is not created here.
    if (!TempDir.isEmpty()) {
        TempDir = platform::WithSlash(TempDir);
        if (!QFileInfo(TempDir).isDir()) QDir().mkpath(TempDir);
    }
    if (TempDir.isEmpty() || !QFileInfo(TempDir).isDir()) TempDir = UserDir;
}

void TAppCore::ShowHelp(const QString& topic) {
    // The open topic is closed first, so only one help window shows at a time.
    if (m_env.help.IsOpen()) m_env.help.Close();
    m_env.help.Open(HlpFile, topic);
}
