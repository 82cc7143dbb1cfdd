#pragma once
// What the show, the gallery and the photo window need of the music player, the video player, the
// gallery renderer and the photo window. Those live in libraries above the core and beside each
// other; app/ hands their factories to the show, which puts them in the core (TAppCore::Media)
// for everyone. A factory that is not given means that part is not available here: the show runs
// without it and says so once.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class TAlbum;
class TAppCore;

// The one music player and its panel window; the core's AudPlay holds it.
class ShowMusicPlayer {
public:
    virtual ~ShowMusicPlayer() = default;

    // Reads the play state from the device; PlayState() then tells it.
    virtual void QueryState() = 0;
    virtual char PlayState() const = 0;  // 'r' running, 'p' stopped or paused, 'x' nothing open
    virtual char PlayMode() const = 0;   // 'F' file, 'L' play list, 'P' play directory, 'C' CD
    virtual void SetPlayMode(char mode) = 0;
    virtual QString CurFile() const = 0;
    virtual bool ResumeWanted() const = 0;
    virtual bool LoopOn() const = 0;
    virtual bool RandomOn() const = 0;
    virtual QString PlayDir() const = 0;
    virtual bool DirScanned() const = 0;
    virtual void SetPlayOnOpen(bool on) = 0;
    virtual void SetQuiet(bool on) = 0;

    virtual void TogglePlay() = 0;
    virtual void Stop() = 0;
    virtual void NextTrack() = 0;
    virtual void PrevTrack() = 0;
    virtual void ToggleLoop() = 0;
    virtual void ToggleRandom() = 0;
    virtual void SetPlayDir(bool includeSubDirs, const QString& folder, bool random) = 0;
    virtual void PlayDirectory() = 0;
    virtual void PlayCD() = 0;
    virtual void ClearPlayList() = 0;
    // File names as the album stores them; the player resolves them against the album.
    virtual void AddToPlayList(TAlbum* album, const QByteArray& file) = 0;
    virtual void PlayList() = 0;
    virtual void PlayFile(TAlbum* album, const QByteArray& file, bool playNow) = 0;
    // The album whose file names the player resolves; AddToPlayList and PlayFile make theirs the
    // player's. The photo window puts the previous one back after playing a file of its own.
    virtual TAlbum* Album() const = 0;
    virtual void SetAlbum(TAlbum* album) = 0;

    // The panel window.
    virtual bool IsOpen() const = 0;
    virtual bool IsVisible() const = 0;
    virtual QRect Rect() const = 0;  // in the owner's coordinates
    virtual void Open(QWidget* owner, const QRect& rect) = 0;
    virtual void Close() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetRect(const QRect& rect) = 0;
};

// One run of the video player, modal, as the show asks for it.
struct ShowVideoRequest {
    TAlbum* album = nullptr;
    QByteArray file;  // as the album stores it; empty lets the player offer a choice
    bool autoPlay = false;
    bool closeAtEnd = false;
    bool showControls = false;
};

// One stop of the photo window at a photo, modal, as the gallery asks for it.
struct ShowPhotoRequest {
    TAlbum* album = nullptr;
    int page = 1;          // 1-based
    int slot = 0;          // 0..8
    bool titles = false;   // the caption is shown
    int zoom = 1;          // 1 framed with caption, 2 fitted, 3 and up actual size
    int timeLimitMs = 0;   // the window closes itself after this; 0 never
    int surface = 0;       // background: 0 the album's, 1..3 the gallery's ceiling, walls, floor
    uint8_t frame = 0;     // frame choice byte
};

// The gallery renderer of the show's gallery mode.
class ShowGalleryRenderer {
public:
    virtual ~ShowGalleryRenderer() = default;
    virtual bool Init(bool generate) = 0;
    // After a size change; false means the renderer is lost.
    virtual bool Reset() = 0;
    virtual void SetWindow(WId window) = 0;
    virtual void SetShowTitles(bool on) = 0;
    virtual void GoToPhoto(int page, int slot) = 0;
    virtual void Command(int code) = 0;
    // Renders the next frame into the core's GalleryImg; advance moves the tour on.
    virtual void RenderFrame(bool advance) = 0;
};

struct ShowMediaFactories {
    std::function<std::unique_ptr<ShowMusicPlayer>(TAppCore& core, TAlbum* album)> makePlayer;
    std::function<void(TAppCore& core, const ShowVideoRequest& request)> runVideo;
    // engine: '9' or 'O', the gallery options' 3D engine.
    std::function<std::unique_ptr<ShowGalleryRenderer>(char engine, WId window, TAppCore& core,
                                                       TAlbum* album)>
        makeRenderer;
    // Starts loading what a renderer's start needs (the GL driver) off the GUI thread; the
    // renderer still works when it has not run or not finished.
    std::function<void()> warmUpRenderer;
    // Runs the photo window until it closes.
    std::function<void(TAppCore& core, const ShowPhotoRequest& request)> runPhoto;
    // Where "not available" is said; empty writes to the program's log.
    std::function<void(const QString& text)> notice;
};
