// The stop at a picture (its video, its audio, the photo window) and the walk sounds.
#include <QFile>
#include <QWidget>
#include <algorithm>
#include <set>
#include <string>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "gallery/TGallery.h"
#include "platform/quit_signals.h"
#include "platform/random_source.h"
#include "platform/sound_voice.h"

namespace {

// The pause between the video and audio part of a stop and the photo window. EndStop also takes it
// off the dwell, so with 3000 ms of view time a shown photo leaves DwellCount at 2500 and TourStep
// waits 500 ms more.
constexpr uint32_t kPhotoPauseMs = 500;
// Only step and turn sounds are throttled. The subtraction is unsigned, so it stays correct when
// the millisecond clock wraps.
constexpr uint32_t kSoundGapMs = 300;  // footsteps and turns at most this often
// The frame image sent to the photo window when the album shows frames but the picture has frame
// 0.
constexpr uint8_t kPlainFrames = 202;

const QString kNoPlayer = QStringLiteral("The music player is not available yet: photo audios are not played.");
const QString kNoVideo = QStringLiteral("The video player is not available yet: album videos are not played.");
const QString kNoPhotoWindow = QStringLiteral("The photo window is not available yet: the tour shows no photos.");

// Each missing part is said once per process, not at every picture.
void NoticeOnce(const TAppCore& core, const QString& text) {
    // insert's second is false for a text already said, so a repeated notice returns before
    // reaching the notice hook or the log.
    static std::set<QString> said;
    if (!said.insert(text).second) return;
    if (core.Media.notice) core.Media.notice(text);
    else qWarning("%s", qPrintable(text));
}

struct WalkSound {
    char code;
    const char* stem;
    int variants;  // 0: the stem alone
};
// A code with variants gets Random(variants) + 1 appended to its stem. 'f' always plays the bare
// stem.
constexpr WalkSound kWalkSounds[] = {
    {'s', "STEP0", 8}, {'t', "TURN0", 3}, {'d', "EXIT0", 3}, {'b', "BUMP0", 2}, {'c', "CLIK0", 2}, {'f', "FLUSH", 0},
};

std::string WalkSoundName(char code, platform::RandomSource& rng) {
    for (const WalkSound& s : kWalkSounds) {
        if (s.code != code) continue;
        if (s.variants == 0) return s.stem;
        return s.stem + std::to_string(rng.Random(s.variants) + 1);
    }
    // An unknown code gives an empty name, which PlayWalkSound does not play.
    return {};
}

// The photo's own audio, through the music player (made here when the show has none yet).
void StartPictureAudio(TAppCore& core, TAlbum* album, const QByteArray& audio) {
    const TTavAVCfgRec& av = album->AV;
    // Only an album set to play audio, from source 'F' and with timing other than 'C', plays a
    // photo's own audio.
    if (audio.isEmpty() || !av.PlayAudio() || av.AudioSource() != 'F' || av.AudioTiming() == 'C') return;
    if (!core.AudPlay) {
        if (core.Media.makePlayer) core.AudPlay = core.Media.makePlayer(core, album);
        if (!core.AudPlay) {
            NoticeOnce(core, kNoPlayer);
            return;
        }
        core.AudPlay->SetPlayMode('F');
    }
    ShowMusicPlayer& player = *core.AudPlay;
    if (player.PlayMode() != 'F') return;
    // Loop is switched off so the photo's audio plays once.
    if (player.LoopOn()) player.ToggleLoop();
    player.PlayFile(album, audio, true);
}

}  // namespace

bool TGallery::StopInProgress() const {
    // A jump or a new gallery since the arrival leaves the stop behind.
    return m_stop.active && m_stop.epoch == m_tourEpoch && m_stop.target == TourTarget;
}

// The stop remembers the target and the epoch, which ChooseViewPoint increments. After(0) runs
// StopAtPicture outside the current tick.
void TGallery::BeginStop() {
    m_stop.active = true;
    m_stop.target = TourTarget;
    m_stop.epoch = m_tourEpoch;
    DwellCount = 0;
    m_clock->After(0, [this] { StopAtPicture(); });
}

void TGallery::EndStop(bool photoShown) {
    m_stop.active = false;
    const uint32_t view = TourViewTime();
    // With no photo shown, DwellCount is 0 and the whole view time is dwelt.
    DwellCount = photoShown ? view - std::min(view, kPhotoPauseMs) : 0;
}

bool TGallery::StopGoesOn() {
    if (!StopInProgress() || size_t(TourTarget) >= Pictures.size()) return false;
    // G may leave the gallery between the parts of a stop; the rest of it is dropped then.
    if (!m_core->GalleryMode) {
        EndStop(false);
        return false;
    }
    return true;
}

void TGallery::StopAtPicture() {
    if (!StopGoesOn()) return;
    if (m_core->Preview) {
        EndStop(false);
        return;
    }
    // The paths are copied into locals before the modal video runs.
    const QByteArray video = Pictures[size_t(TourTarget)]->VideoPath;
    const QByteArray audio = Pictures[size_t(TourTarget)]->AudioPath;
    if (m_album->AV.PlayVideos() && !video.isEmpty()) {
        const std::weak_ptr<bool> alive = m_alive;
        PlayVideo(video, true, true, m_album->AV.ShowVideoControls());
        // If the gallery is destroyed during the video, alive expires and nothing more of this
        // object is touched.
        if (alive.expired() || !StopGoesOn() || platform::ModalEnd::Ending()) return;
    }
    StartPictureAudio(*m_core, m_album, audio);
    if (!m_core->GalOpts.ViewPhotos()) {
        EndStop(false);
        return;
    }
    // Without ViewPhotos the stop has already ended above. Otherwise the photo part follows after
    // the pause.
    m_clock->After(int(kPhotoPauseMs), [this] { StopPhotoPart(); });
}

void TGallery::StopPhotoPart() {
    if (!StopGoesOn()) return;
    const TGalPict& pict = *Pictures[size_t(TourTarget)];
    // The click plays just before the photo window opens.
    PendingSound = 'c';
    PlayWalkSound();
    const std::weak_ptr<bool> alive = m_alive;
    ShowPhoto(pict.Place.page, pict.Place.slot, int(TourViewTime()), pict.FrameImage);
    // EndStop runs only if the gallery survived the window and the same stop is still current.
    if (alive.expired() || !StopInProgress()) return;
    EndStop(true);
}

void TGallery::ShowPhoto(int page, int slot, int timeLimitMs, uint8_t frame) {
    // The window may end the gallery while it runs: after it, only locals are touched.
    TAppCore& core = *m_core;
    if (!core.Media.runPhoto) {
        NoticeOnce(core, kNoPhotoWindow);
        return;
    }
    const bool autoWalk = core.AutoWalk, input = core.InputOn;
    core.AutoWalk = false;
    core.InputOn = false;
    ShowPhotoRequest request;
    request.album = m_album;
    request.page = page;
    request.slot = slot;
    request.titles = m_showTitles;
    request.zoom = 1;
    request.timeLimitMs = timeLimitMs;
    // For example, RoleShift 0 gives 2, 1 gives 3 and 2 gives 1.
    request.surface = (RoleShift + 1) % 3 + 1;  // the album surface the walls wear now
    request.frame = m_album->Opts.ShowFrames() && frame == 0 ? kPlainFrames : frame;
    core.Media.runPhoto(core, request);
    // AutoWalk is only ever set back to true, so a change the window made that turned it on is
    // kept.
    if (autoWalk) core.AutoWalk = true;
    core.InputOn = input;
    if (core.Owner) core.Owner->setFocus();
}

void TGallery::PlayVideo(const QByteArray& file, bool play, bool closeAtEnd, bool showControls) {
    TAppCore& core = *m_core;
    if (!core.Media.runVideo) {
        NoticeOnce(core, kNoVideo);
        return;
    }
    const bool timerOn = core.TimerOn;
    core.TimerOn = false;
    core.InputOn = false;
    ShowMusicPlayer* paused = core.AudPlay.get();
    if (paused) {
        paused->QueryState();
        // Only music that is running ('r') is paused. Otherwise paused is cleared and nothing is
        // resumed.
        if (paused->PlayState() == 'r') paused->TogglePlay();
        else paused = nullptr;
    }
    ShowVideoRequest request;
    request.album = m_album;
    // An empty file falls back to core.CurVideo in the file system's encoding.
    request.file = file.isEmpty() ? QFile::encodeName(core.CurVideo) : file;
    request.autoPlay = play;
    request.closeAtEnd = closeAtEnd;
    request.showControls = showControls;
    core.Media.runVideo(core, request);
    core.InputOn = true;
    // Music is resumed only if the same player object still exists after the video.
    if (paused && core.AudPlay.get() == paused) paused->TogglePlay();
    if (timerOn) core.TimerOn = true;
}

void TGallery::PlayWalkSound() {
    // The pending code is cleared before any check, so a skipped sound is dropped, not retried.
    const char code = std::exchange(PendingSound, ' ');
    if (code == ' ' || m_core->Preview || !m_core->GalOpts.SoundEffects()) return;
    if (ShowMusicPlayer* player = m_core->AudPlay.get()) {
        player->QueryState();
        if (player->PlayState() == 'r') return;  // no walk sounds over music
    }
    const uint32_t now = m_clock->NowMs();
    // For example, with LastSoundMs 1000 a step at 1200 is skipped, since 200 < 300.
    if ((code == 's' || code == 't') && now - LastSoundMs < kSoundGapMs) return;
    const std::string name = WalkSoundName(code, m_core->Rng());
    if (!name.empty() && m_voice) m_voice->Play(name);
    // Any sound that got this far, a click included, restarts the gap, even when nothing was
    // played.
    LastSoundMs = now;
}

void TGallery::SetSoundVoice(std::unique_ptr<platform::SoundVoice> voice) { m_voice = std::move(voice); }

void TGallery::SetClock(std::unique_ptr<gallery::TourClock> clock) { m_clock = std::move(clock); }
