#include "app/host_media.h"

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "core/TSaverSettings.h"
#include "imglib/TImgCtx.h"
#include "platform/config_store.h"
#include "platform/prompt.h"

namespace {

// A panel that exists only in the show's account: the show opens, shows, moves and hides it as
// usual, but no window is ever made.
class UndrawnPanel : public ShowMusicPlayer {
public:
    bool IsOpen() const override { return m_open; }
    // Visible only while open: after Close the panel reports hidden even when SetVisible(true)
    // came last, and reopening brings back the earlier visibility, since Close leaves it as it
    // was.
    bool IsVisible() const override { return m_open && m_visible; }
    QRect Rect() const override { return m_rect; }
    // The parent widget is ignored; only the rect is kept, and a later SetRect replaces it.
    void Open(QWidget*, const QRect& rect) override {
        m_open = true;
        m_rect = rect;
    }
    void Close() override { m_open = false; }
    void SetVisible(bool visible) override { m_visible = visible; }
    void SetRect(const QRect& rect) override { m_rect = rect; }

private:
    bool m_open = false, m_visible = false;
    QRect m_rect;
};

// The music player behind an undrawn panel: the music follows the player.
class UndrawnPanelPlayer : public UndrawnPanel {
public:
    // Takes ownership of the real player. The music calls below forward to it, while the panel's
    // calls stay with UndrawnPanel, so the player's own panel is never opened through this
    // wrapper.
    explicit UndrawnPanelPlayer(std::unique_ptr<ShowMusicPlayer> player) : m_player(std::move(player)) {}

    void QueryState() override { m_player->QueryState(); }
    char PlayState() const override { return m_player->PlayState(); }
    char PlayMode() const override { return m_player->PlayMode(); }
    void SetPlayMode(char mode) override { m_player->SetPlayMode(mode); }
    QString CurFile() const override { return m_player->CurFile(); }
    bool ResumeWanted() const override { return m_player->ResumeWanted(); }
    bool LoopOn() const override { return m_player->LoopOn(); }
    bool RandomOn() const override { return m_player->RandomOn(); }
    QString PlayDir() const override { return m_player->PlayDir(); }
    bool DirScanned() const override { return m_player->DirScanned(); }
    void SetPlayOnOpen(bool on) override { m_player->SetPlayOnOpen(on); }
    void SetQuiet(bool on) override { m_player->SetQuiet(on); }
    void TogglePlay() override { m_player->TogglePlay(); }
    void Stop() override { m_player->Stop(); }
    void NextTrack() override { m_player->NextTrack(); }
    void PrevTrack() override { m_player->PrevTrack(); }
    void ToggleLoop() override { m_player->ToggleLoop(); }
    void ToggleRandom() override { m_player->ToggleRandom(); }
    void SetPlayDir(bool includeSubDirs, const QString& folder, bool random) override {
        m_player->SetPlayDir(includeSubDirs, folder, random);
    }
    void PlayDirectory() override { m_player->PlayDirectory(); }
    void PlayCD() override { m_player->PlayCD(); }
    void ClearPlayList() override { m_player->ClearPlayList(); }
    void AddToPlayList(TAlbum* album, const QByteArray& file) override { m_player->AddToPlayList(album, file); }
    void PlayList() override { m_player->PlayList(); }
    void PlayFile(TAlbum* album, const QByteArray& file, bool playNow) override {
        m_player->PlayFile(album, file, playNow);
    }
    TAlbum* Album() const override { return m_player->Album(); }
    void SetAlbum(TAlbum* album) override { m_player->SetAlbum(album); }

private:
    // Never null when made by LeaveOutOwnWindows, which returns a null player unwrapped.
    std::unique_ptr<ShowMusicPlayer> m_player;
};

// A music player that keeps what the show tells it (mode, folder, loop, its album) and plays
// nothing: it is never running, so nothing in the show waits for its music to end.
class SilentPlayer : public UndrawnPanel {
public:
    explicit SilentPlayer(TAlbum* album) : m_album(album) {}

    void QueryState() override {}
    // PlayState is a fixed 'x' whatever was called. The play calls below only record a mode
    // letter, and PlayFile and AddToPlayList also keep the album while ignoring the file.
    char PlayState() const override { return 'x'; }
    char PlayMode() const override { return m_mode; }
    void SetPlayMode(char mode) override { m_mode = mode; }
    QString CurFile() const override { return {}; }
    bool ResumeWanted() const override { return false; }
    bool LoopOn() const override { return m_loop; }
    bool RandomOn() const override { return m_random; }
    QString PlayDir() const override { return m_dir; }
    bool DirScanned() const override { return false; }
    void SetPlayOnOpen(bool) override {}
    void SetQuiet(bool) override {}
    void TogglePlay() override {}
    void Stop() override {}
    void NextTrack() override {}
    void PrevTrack() override {}
    void ToggleLoop() override { m_loop = !m_loop; }
    void ToggleRandom() override { m_random = !m_random; }
    void SetPlayDir(bool, const QString& folder, bool) override { m_dir = folder; }
    void PlayDirectory() override { m_mode = 'P'; }
    void PlayCD() override { m_mode = 'C'; }
    void ClearPlayList() override {}
    void AddToPlayList(TAlbum* album, const QByteArray&) override { m_album = album; }
    void PlayList() override { m_mode = 'L'; }
    void PlayFile(TAlbum* album, const QByteArray&, bool) override {
        m_album = album;
        m_mode = 'F';
    }
    TAlbum* Album() const override { return m_album; }
    void SetAlbum(TAlbum* album) override { m_album = album; }

private:
    TAlbum* m_album;
    // Starts at 'F', the letter PlayFile sets.
    char m_mode = 'F';
    bool m_loop = false, m_random = false;
    QString m_dir;
};

}  // namespace

// The notice is given here, at once, on each call, and the player factory is replaced outright,
// whatever it was before.
void LeaveOutSound(ShowMediaFactories& media, platform::Prompt& prompt) {
    prompt.Info(QStringLiteral("Another show on this display plays the sound: this one shows its pictures silently."));
    media.makePlayer = [](TAppCore&, TAlbum* album) { return std::unique_ptr<ShowMusicPlayer>(std::make_unique<SilentPlayer>(album)); };
    if (!media.makeRenderer) return;
    // The old renderer factory is moved into the new one's capture and still builds the renderer;
    // an empty one is left empty.
    media.makeRenderer = [make = std::move(media.makeRenderer)](char engine, WId window, TAppCore& core, TAlbum* album) {
        // Sound effects are switched off in the core's gallery options for every renderer made,
        // before it is built.
        core.GalOpts.SetSoundEffects(false);
        return make(engine, window, core, album);
    };
}

void LeaveOutOwnWindows(ShowMediaFactories& media, platform::Prompt& prompt) {
    // Each video or photo request now only gives its notice. `prompt` is captured by reference and
    // must outlive these factories.
    media.runVideo = [&prompt](TAppCore&, const ShowVideoRequest&) {
        prompt.Info(QStringLiteral("Album videos are not played inside another program's window."));
    };
    media.runPhoto = [&prompt](TAppCore&, const ShowPhotoRequest&) {
        prompt.Info(QStringLiteral("The gallery's photo window is not shown inside another program's window."));
    };
    // With no player factory there is nothing to wrap, and makePlayer stays empty.
    if (!media.makePlayer) return;
    media.makePlayer = [make = std::move(media.makePlayer), &prompt](TAppCore& core, TAlbum* album) {
        std::unique_ptr<ShowMusicPlayer> player = make(core, album);
        // A null player from the old factory is returned as it is, with no notice.
        if (!player) return player;
        // Said for the settings rather than when the show first shows the panel: a show with the
        // panel unticked shows it too, for an instant, before hiding it.
        if (album && album->AV.ShowAudioPlayer())
            prompt.Info(QStringLiteral("The music player's panel is not shown inside another program's window."));
        return std::unique_ptr<ShowMusicPlayer>(std::make_unique<UndrawnPanelPlayer>(std::move(player)));
    };
}

void SayMissingAlbum(const platform::ConfigStore& store, platform::Prompt& prompt) {
    const KeyReader key(store, kSaverKey);
    // The settings take the user's album, else the machine's, whichever exists: only when
    // neither does is the show without one, and the first named is the one reported.
    std::optional<QString> missing;
    // If the user's path is unset and the machine's is missing, the machine's path is reported; if
    // the user's is missing but the machine's exists, nothing is said.
    for (const platform::Hive hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
        const std::optional<QString> path = key.Text(hive, QStringLiteral("TavrFile"));
        // An unset or empty entry names no album and is passed over.
        if (!path || path->isEmpty()) continue;
        // Any named file that exists means the show has an album, so nothing is said.
        if (OrbImgUt::TImgCtx::FileFound(*path)) return;
        // Only the first missing path is kept, so the user's is reported ahead of the machine's.
        if (!missing) missing = path;
    }
    if (missing) prompt.Info(*missing + " could not be opened!");
}
