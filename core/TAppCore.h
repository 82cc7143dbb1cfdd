#pragma once
// The core state that every window and subsystem of a process shares. One exists per process;
// the settings holder owns it and everything else keeps a plain pointer.
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "core/album_opts.h"
#include "core/option_records.h"
#include "core/show_media_ports.h"
#include "platform/folders.h"

class QWidget;
class ResourceTextures;
namespace OrbImgUt {
class TDibImg;
class TImgCtx;
struct PreparedLoad;
}  // namespace OrbImgUt
namespace platform {
class ConfigStore;
class GlContext;
class HelpWindow;
class Prompt;
class RandomSource;
}  // namespace platform

// What the core needs of the machine it runs on; tests pass their own.
struct TCoreEnv {
    platform::ConfigStore& config;
    platform::RandomSource& random;
    platform::Prompt& prompt;
    platform::HelpWindow& help;
    platform::SystemFolders folders;
    // Added with the option records: the desktop's work area; empty asks the primary screen.
    std::function<std::optional<QSize>()> workArea;
};

class TAppCore {
public:
    TAppCore(QWidget* owner, const QString& appName, TCoreEnv env);
    ~TAppCore();
    TAppCore(const TAppCore&) = delete;
    TAppCore& operator=(const TAppCore&) = delete;

    void InitFolders();
    void LoadRegistry();
    // Opens the named help topic in the one help window, replacing the previous one.
    void ShowHelp(const QString& topic);

    // Resource images, patterns and the gallery's texture caches (core/TAppCore_resources.cpp).
    // The program's own texture pictures, each decoded once and kept (core/resource_textures.h).
    ResourceTextures& Textures();
    // Loads the program's image resource `name` (PNG when png, else JPEG) into the slot: a copy of
    // the kept picture, decoded here when nothing has decoded it. On any failure the slot is left
    // empty and false returned.
    bool LoadResourceImage(std::unique_ptr<OrbImgUt::TDibImg>& slot, const QString& name, bool png);
    // A pattern or background file's load, in two halves, the second for loading elsewhere than
    // on the GUI thread. PreparePattern: the file's load with the image options of now, for a
    // picture of which both sides are to keep at least `side` pixels (0: the whole picture); the
    // load carries it as a side x side box that only DecodePattern understands. TilesPattern:
    // whether a pattern loaded to reduce it becomes a tile: a picture wider or taller than
    // kTileSide becomes exactly kTileSide square, unless its path begins with "Brinde".
    // DecodePattern, safe on any thread: decodes the file no larger than the side
    // needs (pattern_decodes::Decode: JPEG and JPEG-2000 reduced while loading) and with tile
    // makes the kTileSide square of it, else averages it down to the smallest size that keeps
    // the side (a picture with a side that short already stays whole). On false (memory running
    // out, or its pool job told to stop, too) the slot is empty. Decodes of one file at one time
    // share a decode: the first reads the file, the others wait for it and take a copy, or their
    // tile, when its picture keeps enough for them, and otherwise read the file after it.
    static constexpr int kTileSide = 256;
    OrbImgUt::PreparedLoad PreparePattern(const QString& path, int side) const;
    static bool TilesPattern(const QString& path, bool reduce);
    static bool DecodePattern(const OrbImgUt::PreparedLoad& load, bool tile, std::unique_ptr<OrbImgUt::TDibImg>& slot);
    // The side a gallery surface's picture must keep: that of the square texture the gallery
    // stretches it onto; 0 when the texture repeats the picture at its own size instead.
    int SurfacePatternSide() const;
    // Texture numbers are 1-based; one outside the range (0 included) picks at random. With
    // makeCurrent the pick becomes the current texture (and the door is composed again). The
    // pictures are the kept ones (Textures().Get: decoded on this thread only when nothing has
    // prepared them).
    void LoadDoorImage(uint8_t number, bool makeCurrent);
    void LoadBorderImage(uint8_t number, bool makeCurrent);
    void LoadFrameImage(uint8_t number, bool makeCurrent);
    // DoorImg and DoorImgMirror from CurDoor with DoorOverlay blended onto its bottom rows.
    void ComposeDoorImage();

    platform::ConfigStore& Config() const { return m_env.config; }
    platform::RandomSource& Rng() const { return m_env.random; }
    platform::Prompt& Prompts() const { return m_env.prompt; }
    platform::HelpWindow& Help() const { return m_env.help; }
    const platform::SystemFolders& Folders() const { return m_env.folders; }

    QWidget* Owner = nullptr;
    QString AppName;
    char VerTag[14] = {};
    int ClientW = 0, ClientH = 0;
    static constexpr int kVerNo = 440;
    int VerNo = kVerNo;
    int IntSize = 4;
    int MaxPicW = 0, MaxPicH = 0;
    int ScreenW = 0, ScreenH = 0;
    int WorkRight = 0, WorkBottom = 0;
    int PageHdrSize = 20, SlotRecSize = 20;
    int FrameBase = 0;
    int TickMs = 100;
    std::unique_ptr<OrbImgUt::TImgCtx> ImgCtx;
    // The one music player of the process, made by the show or by a photo window, whichever needs
    // it first; the show's window adopts it as its panel and deletes it when it closes.
    std::unique_ptr<ShowMusicPlayer> AudPlay;
    // The players, the gallery renderer and the photo window, as the show was given them.
    ShowMediaFactories Media;
    bool InputOn = false;
    bool GalleryMode = false;
    bool AutoWalk = false;
    bool TimerOn = false;
    bool ComOk = false;
    bool PanelWanted = false;
    // The show runs as the preview in a host's window: it makes no music player, and its gallery
    // never stops at pictures and plays no sounds.
    bool Preview = false;
    QString CommonDir, UserDir, TempDir;  // each ends in "/"
    QString AutoAlbum;
    QString HlpFile;
    unsigned HelpCookie = 0;
    std::function<void(int)> SaverNotify;
    std::function<void(int)> ShowNotify;
    // Asked before a long piece of work on the GUI thread (a gallery frame, a hanging tick):
    // true when input that came meanwhile has ended the show, and the piece is not wanted.
    std::function<bool()> InputEndsShow;
    std::unique_ptr<OrbImgUt::TDibImg> ScreenImg;
    std::unique_ptr<OrbImgUt::TDibImg> GalleryImg;
    TTvrOptsRec TvrOpts;
    TDefApprRec DefAppr;
    QString DefBkgFl;
    QString DefFont = "Arial";
    TAlbumOpts AlbumOpts;
    TTavAVCfgRec AlbumAV;
    TGalOptsRec GalOpts;
    unsigned GlFbo = 0;
    int ResumePage = 0, ResumeSlot = 0;
    int DoorPick = 0, BorderPick = 0, FramePick = 0;
    float FrameScale = 0.11f;
    // Shared with Textures(), which keeps them for the core's life.
    std::array<std::shared_ptr<const OrbImgUt::TDibImg>, 12> DoorImgs;
    const OrbImgUt::TDibImg* CurDoor = nullptr;
    std::array<std::shared_ptr<const OrbImgUt::TDibImg>, 9> BorderImgs;
    const OrbImgUt::TDibImg* CurBorder = nullptr;
    std::array<std::shared_ptr<const OrbImgUt::TDibImg>, 13> FrameCorners, FrameSides;
    const OrbImgUt::TDibImg* CurFrameCorner = nullptr;
    const OrbImgUt::TDibImg* CurFrameSide = nullptr;
    std::unique_ptr<OrbImgUt::TDibImg> DoorOverlay, DoorImg, DoorImgMirror;
    bool ShowRunning = false;
    bool ColorAnim = false, AnimImage = true, AnimBkg = false;
    int ColorPeriod = 0;
    int ColorAccum = 0;
    TAnClOptsRec AnClOpts;
    // Added with the option records: the live colour-animation state, set from AnClOpts, and
    // the desktop's work area as the environment gives it.
    TColorAnimState ColorState;
    std::optional<QSize> WorkArea() const;
    QString VidDir;
    QString CurVideo;
    // The gallery's OpenGL context (core/TAppCore_gl.cpp): made current, or kept when it is;
    // false when none can be made, with the reason in GlFailure (said once on standard error).
    // Only the core makes and deletes the context.
    bool MakeGLContext();
    std::unique_ptr<platform::GlContext> GlCtx;
    QString GlFailure;

private:
    TCoreEnv m_env;
    std::shared_ptr<ResourceTextures> m_textures;
};
