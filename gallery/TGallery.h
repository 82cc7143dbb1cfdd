#pragma once
// The 3D gallery: the renderer the show drives in gallery mode. This class is the model both
// engines share (generation by style, the labyrinth, the camera, the frame sequence and the
// hanging timer) as plain C++; an engine derives from it and fills the drawing hooks.
#include <QByteArray>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

#include "core/show_media_ports.h"
#include "gallery/gallery_camera.h"
#include "gallery/gallery_meshes.h"
#include "gallery/hanging_decodes.h"
#include "gallery/labyrinth_plan.h"
#include "gallery/texture_fit.h"
#include "gallery/tour_clock.h"

class TAlbum;
class TAlbumPage;
class TAppCore;
namespace OrbImgUt {
class TDibImg;
}
namespace platform {
class SoundVoice;
}

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// Where one picture hangs; handed by value to the picture object.
struct GalPlacement {
    int32_t page = 0, slot = 0;
    char side = 'n';
    uint8_t framePick = 0;
    int16_t facing = 1;
    float x = 0, y = 0, z = 0;
    float width = 0, height = 0;
    float angle = 0;  // radians
};

// One hung picture; the pictures of a gallery are kept in hanging order and reused from gallery
// to gallery. An engine derives its own, with the textures and buffers.
class TGalPict {
public:
    virtual ~TGalPict() = default;

    GalPlacement Place;
    uint8_t FrameImage = 255;  // the frame image in force: 0 none, 1..13
    bool CaptionReady = false;
    bool FramesTextured = false;
    bool Changed = true;  // shows another photo or frame image than its textures hold
    // bottom A, bottom B, top A, top B
    std::array<Vec3, 4> PhotoCorners{};
    QByteArray PhotoPath, Title, AudioPath, VideoPath;
    char PhotoRotation = ' ';  // as the slot turns the photo: ' ', 'r', 'l' or 'u'
    float PhotoU = 1, PhotoV = 1;  // the photo texture's extents
    int PhotoW = 0, PhotoH = 0;    // the decoded photograph's size, by which a twin hangs undecoded
    // In the gallery's axes; GeometryVersion counts rebuilds so that an engine re-uploads.
    GalBatch Photo, Corners, Bars, Stand;
    int GeometryVersion = 0;
};

// One door of a gallery: its wall side and its corners, top left, top right, bottom right,
// bottom left as seen from inside.
struct GalDoor {
    char side = ' ';
    std::array<Vec3, 4> corners{};
};

// A photograph as a picture hangs it: decoded, or already made into its texture's pixels.
struct HangingPhoto {
    const OrbImgUt::TDibImg* img = nullptr;
    const TexPixels* pixels = nullptr;
};

class TGallery : public ShowGalleryRenderer {
public:
    enum Styles { kRectangular = 1, kCorridor, kRotunda, kLabyrinth, kBillboards, kTower };

    TGallery(WId window, TAppCore* core, TAlbum* album, gallery::Axes axes);
    ~TGallery() override;
    TGallery(const TGallery&) = delete;
    TGallery& operator=(const TGallery&) = delete;

    // The operations the screensaver window drives, in their fixed order.
    virtual void SetAlbum(TAlbum* album);
    bool Init(bool generate) override;
    bool Reset() override;
    virtual bool Generate(bool newStyle, bool previous, bool resync);
    // Hangs up to count further pictures of the current gallery (0: all). Their photographs are
    // decoded ahead on the look-ahead pool; it returns at the first one not decoded yet, to hang
    // it at a later call, and neither decodes nor waits itself. With a budget above zero it
    // returns once a picture has taken the call past that many milliseconds.
    void HangPictures(int count, int budgetMs = 0);
    // Moves the photo cursor to the next slot holding a photograph; false when a page cannot be
    // read or one round of the album finds none.
    bool NextPhoto();
    virtual void SetViewport();
    void RenderFrame(bool advance) override;
    // The show has no use for the outcome; the gallery keeps it (CommandDone).
    void Command(int code) override { m_commandDone = RunCommand(code); }
    virtual void ClickAt(int x, int y, char action);
    void GoToPhoto(int page, int slot) override;
    void SetWindow(WId window) override { m_window = window; }
    void SetShowTitles(bool on) override { m_showTitles = on; }

    bool CommandDone() const { return m_commandDone; }

    // True when no built labyrinth wall lies across both rays from the eye to P and to Q.
    bool HitsLabyrinthWall(const Vec3& p, const Vec3& q, bool mirror) const;

    // What lies under a point of the frame (navigation).
    struct Hit {
        enum Kind { Nothing, Door, Picture } kind = Nothing;
        int index = -1;  // door 0 or 1, or the picture's place in Pictures
    };
    Hit PickAt(int x, int y) const;

    // The view transforms of the current camera.
    const gallery::Mat4& Projection() const { return m_projection; }
    const gallery::Mat4& InverseProjection() const { return m_inverseProjection; }
    const gallery::Mat4& View() const { return m_view; }
    const gallery::Mat4& InverseView() const { return m_inverseView; }

    int RenderWidth() const { return m_renderW; }
    int RenderHeight() const { return m_renderH; }
    bool HangingTimerActive() const { return m_hangTimer.isActive(); }
    // One tick of the hanging timer: up to six more pictures whose photographs are decoded, and a
    // repaint when any hung; or the timer's end. A tick ends early once it has held the event
    // loop for TickBudgetMs, so input is never kept waiting while large photographs hang.
    void HangingTick();
    int TickBudgetMs = 20;
    gallery::Axes GetAxes() const { return m_axes; }
    // The side of a photo texture: the options' texture size, but no larger than the smallest
    // power of two that reaches the render size's longer side, since no picture ever covers
    // more of the frame than the frame.
    int PhotoTextureSide() const;
    // Pictures the current gallery hangs when the album has enough photographs.
    int PictureTotal() const;

    // Fixed values.
    int SegCount = 48;
    float NearPlane = 0.1f, FarPlane = 55.0f;
    float DoorGap = 0.01f;
    float ClimbPerPict = 0.8f;
    float TowerRadius = 1.0f;
    float StepRise = 2.0f / 15.0f;
    float StepTurn = 0.2617994f;

    // The current gallery.
    int Style = -1;
    int DirSign = 1;
    int PictCount = 0, PictCount2 = 0;
    int WallCount = 0;
    float Unit = 0;
    float MinX = 0, MaxX = 0, MinZ = 0, MaxZ = 0;
    float CeilY = 1.5f, FloorY = -1.5f;
    float SpiralRise = 0;
    int WallBands = 0, StairSteps = 0;  // the Tower
    int RoleShift = 0;
    char DoorPick = 0, BorderPick = 0, FramePick = 0;
    bool FrameImagesInUse = false;
    std::array<GalDoor, 2> Doors{};
    // The door border strips: left, right and top strip of the entrance, then of the exit.
    std::array<std::array<Vec3, 4>, 6> DoorBorders{};
    float RepX = 0, RepZ = 0, RepY = 0, BorderRepX = 0, BorderRepZ = 0;
    int HungCount = 0;
    bool AllHung = false;
    int CursorPage = 1, CursorSlot = -1;
    GalPlacement Placement;
    std::vector<std::unique_ptr<TGalPict>> Pictures;
    gallery::Camera Cam;
    // The tour (gallery_tour.cpp) and its stops and walk sounds (gallery_stops.cpp).
    int TourTarget = -1;
    int StepCount = 0;  // steps since the last ChooseViewPoint
    bool TourEndSeen = false;
    char LookMode = 'p';  // 'p' looks at the photo while walking, 'f' where it walks
    Vec3 ViewPoint, LookAt;
    float ViewAngle = 0;  // radians: a round room's target picture
    uint32_t ViewTime = 0, DwellCount = 0;
    float StepLength = 0, TurnRate = 0;
    char PendingSound = ' ';
    uint32_t LastSoundMs = 0;

    // Where the eye stands: the floor plan's x and z, the height as the Direct3D axes have it.
    Vec3 EyePosition() const;
    // Stands the eye at floor point (x, z); its height stays.
    void PutEye(float x, float z);
    // Sets the tour target and, for a hung picture (or the exit once the tour end is seen), the
    // view point, look-at point and look mode; restarts the dwell.
    void ChooseViewPoint(int index);
    // One step of the tour; true when the camera or the gallery changed.
    bool TourStep();
    // Plays the pending walk sound, if any, and clears it.
    void PlayWalkSound();
    // The photo window and the video player, run until they close.
    void ShowPhoto(int page, int slot, int timeLimitMs, uint8_t frame);
    void PlayVideo(const QByteArray& file, bool play, bool closeAtEnd, bool showControls);
    // Where walk sounds play; none (the preview) is silent.
    void SetSoundVoice(std::unique_ptr<platform::SoundVoice> voice);
    // The clock of walk sounds and of the tour's waits, set before the tour starts (the calls
    // still due on the old one are dropped); tests pass a fake one.
    void SetClock(std::unique_ptr<gallery::TourClock> clock);
    // How the photographs queued from now on decode (TAlbum::DecodePhoto); tests watch through one.
    void SetPhotoDecoder(PhotoDecoder decode);

protected:
    // Engine hooks; the model's own bodies do what an engine without them needs.
    virtual bool StartEngine() { return true; }
    virtual bool RecoverEngine() { return true; }
    virtual void HandOverProjection() {}
    virtual bool CanDraw() const { return true; }
    // Clears, draws the gallery and reads it back into the core's GalleryImg; false when the
    // frame ended early, which then does not move hanging or the tour on.
    virtual bool DrawAndReadBack() { return true; }
    // Releases the gallery's surface, door and border resources (and with all, the pictures').
    virtual void FreePictures(bool all) {}
    virtual bool BuildMeshes() { return true; }
    // Fills the picture for the placement from page: photo, size, textures and geometry. False
    // when its photo cannot be loaded or uploaded.
    // photo: the slot's photograph decoded at the photo texture's side or made into its
    // texture's pixels, or neither when it could not be loaded or was not decoded because an
    // earlier hung picture shows it: that picture's size and texture serve.
    bool MakePicture(TGalPict& pict, const TAlbumPage& page, GalPlacement place, bool framesTextured,
                     HangingPhoto photo);

    // The engine's pictures: made, given their textures from the photo (setting PhotoU and
    // PhotoV; false when the upload fails), and freed of their photo texture.
    virtual std::unique_ptr<TGalPict> NewPicture() { return std::make_unique<TGalPict>(); }
    // photo holds neither only when the picture's twin (HungTwin) holds the texture.
    virtual bool MakePictureTextures(TGalPict& pict, HangingPhoto photo) { return true; }
    // Makes a photograph's texture pixels of the side for this engine on the decode pool, so that
    // hanging leaves the GUI thread only the upload; empty: the engine takes decoded photographs.
    virtual TexPixelsMaker PhotoPixelsMaker(int side) const { return {}; }
    virtual void FreePictureTextures(TGalPict& pict) {}
    // An earlier hung picture of the same photograph as pict, turned the same way, or null: the
    // album's pages may name one file in several slots.
    const TGalPict* HungTwin(const TGalPict& pict) const;
    // The first hung picture of the photograph turned the same way, among those before `before`
    // (all hung pictures when null).
    const TGalPict* HungTwinOf(const QByteArray& path, char rotation, const TGalPict* before = nullptr) const;
    // Meshes of the current gallery are in place; generation forces a new style without them.
    virtual bool HasMeshes() const { return true; }
    virtual bool RunCommand(int code);

    // The caption of the picture: its title between two blanks in the album's caption font and
    // colours, on a bitmap of exactly the text's size. False when the bitmap cannot be made.
    bool CaptionBitmap(const TGalPict& pict, OrbImgUt::TDibImg& img) const;
    // Rebuilds the view transforms from the camera.
    void UpdateView();
    // The album's current page into the working page.
    void CopyCurrentPage();
    // Reads page n into the working page; false when it cannot be read.
    bool ReadWorkingPage(int n);

    WId m_window = 0;
    TAppCore* m_core = nullptr;
    TAlbum* m_album = nullptr;
    std::unique_ptr<TAlbumPage> m_page;
    bool m_showTitles = false;
    bool m_commandDone = true;
    int m_renderW = 0, m_renderH = 0;

private:
    void ChooseStyle();
    void CountsAndBounds();
    void StepBack();
    void PickTextures();
    void PlaceDoors();
    void SetRepeats();
    void SetStartView();
    bool ResyncToFirstPicture();
    void PlacePicture(int t);
    // The cursor's next photograph, found without moving the cursor: its page and slot, and the
    // page that holds it, the working page or, further on, m_nextPage.
    struct PhotoAhead {
        int page = 0, slot = -1;
        const TAlbumPage* on = nullptr;
    };
    bool PeekNextPhoto(PhotoAhead& next);
    void MoveCursorTo(const PhotoAhead& next);
    // The decodes ahead of hanging: started anew from the photo cursor (and again once the photo
    // texture's side or the quality is no longer what they were queued for) and kept to `wanted`
    // photos ahead.
    void RestartDecodes();
    void PlanDecodes(int wanted);
    // Drops the queue; the look-ahead goes on after slot of page, pageNo.
    void RestartDecodesAfter(const TAlbumPage& page, int pageNo, int slot);
    // The queue anew with next first in line: decoded, or with twins as QueueDecode queues it.
    void RestartDecodesAt(const PhotoAhead& next, bool twins);
    // A slot whose photograph a hung or queued picture shows, turned alike, is queued as its
    // twin without a decode of its own.
    void QueueDecode(int page, int slot, const TAlbumPage& from);
    // Queues the decode of the slot's photograph at the photo texture's side into `into` (as
    // failed when its file cannot be found).
    void AddDecode(HangingDecodes& into, int page, int slot, const TAlbumPage& from) const;
    // The next photograph from the front of the queue, true once it can hang. When the front is
    // not that photograph (the album changed under the look-ahead), holds pixels of another side
    // or quality, or repeats a picture that did not hang after all (though its photograph reads),
    // it is queued anew, first in line, and false.
    bool TakeDecoded(const PhotoAhead& next, DecodedPhoto& photo);

    // The tour's own (gallery_tour.cpp, gallery_stops.cpp).
    uint32_t TourViewTime() const;
    void ViewPointAtPicture(const TGalPict& pict);
    void ViewPointAtExit();
    bool TowerStep(bool& arrived);
    bool CenterTurnStep();
    void WalkStep();
    bool Arrive();
    // The stop at the target picture runs from the event loop after the frame that arrived.
    void BeginStop();
    void StopAtPicture();
    void StopPhotoPart();
    void EndStop(bool photoShown);
    bool StopInProgress() const;
    bool StopGoesOn();
    std::unique_ptr<platform::SoundVoice> m_voice;
    std::unique_ptr<gallery::TourClock> m_clock = gallery::MakeTourClock();
    uint32_t m_holdUntil = 0;  // tour steps wait for the clock to pass this
    bool m_holding = false;
    uint64_t m_tourEpoch = 0;  // counts ChooseViewPoint, so that a late stop sees a changed tour
    struct {
        bool active = false;
        int target = -1;
        uint64_t epoch = 0;
    } m_stop;
    // Expires with the gallery: a modal run checks it before touching the gallery again.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::unique_ptr<HangingDecodes> m_decodes;
    std::unique_ptr<TAlbumPage> m_aheadPage;  // the page the look-ahead cursor stands on
    std::unique_ptr<TAlbumPage> m_nextPage;   // a page past the cursor's, read by PeekNextPhoto
    int m_aheadPageNo = 1, m_aheadSlot = -1;
    bool m_aheadEnded = false;
    int m_aheadSide = 0, m_aheadQuality = 0;  // what the queued pixels are made for

    gallery::Axes m_axes;
    gallery::Mat4 m_projection = gallery::Identity();
    gallery::Mat4 m_inverseProjection = gallery::Identity();
    gallery::Mat4 m_view = gallery::Identity();
    gallery::Mat4 m_inverseView = gallery::Identity();
    QTimer m_hangTimer;
};
