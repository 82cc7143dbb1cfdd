#pragma once
// The program's one music player: a single audio file, a play list of album audio files, the
// audio files of a play directory, or the tracks of an audio CD; and its small frameless,
// top-most panel window with the transport controls. The show and the photo window reach it
// through ShowMusicPlayer.
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/show_media_ports.h"
#include "players/aud_play_common.h"
#include "players/cd_device.h"
#include "players/music_backend.h"

class ObButton;
class ObPanel;
class ObSlider;
class ObText;
class TAlbum;
class TAppCore;

class TAudPlay : public QWidget, public ShowMusicPlayer {
    Q_OBJECT
public:
    TAudPlay(TAppCore* core, TAlbum* album, MusicBackend backend = MusicBackend::System());
    ~TAudPlay() override;

    // ShowMusicPlayer.
    void QueryState() override;
    char PlayState() const override { return m_playState; }
    char PlayMode() const override { return m_playMode; }
    void SetPlayMode(char mode) override { m_playMode = mode; }
    QString CurFile() const override { return m_curFile; }
    bool ResumeWanted() const override { return m_resumeWanted; }
    bool LoopOn() const override { return m_loopOn; }
    bool RandomOn() const override { return m_randomOn; }
    QString PlayDir() const override { return m_playDir; }
    bool DirScanned() const override { return m_dirScanned; }
    void SetPlayOnOpen(bool on) override { m_playOnOpen = on; }
    void SetQuiet(bool on) override { m_quiet = on; }
    void TogglePlay() override;
    void Stop() override;
    void NextTrack() override;
    void PrevTrack() override;
    void ToggleLoop() override;
    void ToggleRandom() override;
    void SetPlayDir(bool includeSubDirs, const QString& folder, bool random) override;
    // Scans the folder off the GUI thread the first time; playback starts when the scan is in.
    void PlayDirectory() override;
    // Searches the drives off the GUI thread; playback starts when a disc is found.
    void PlayCD() override;
    void ClearPlayList() override;
    void AddToPlayList(TAlbum* album, const QByteArray& file) override;
    void PlayList() override;
    void PlayFile(TAlbum* album, const QByteArray& file, bool playNow) override;
    TAlbum* Album() const override { return m_album; }
    void SetAlbum(TAlbum* album) override { m_album = album; }
    bool IsOpen() const override { return m_open; }
    bool IsVisible() const override { return isVisible(); }
    QRect Rect() const override;
    void Open(QWidget* owner, const QRect& rect) override;
    void Close() override;
    void SetVisible(bool visible) override { setVisible(visible); }
    void SetRect(const QRect& rect) override;

    void Play();
    void OpenMedia();
    void ReleaseMedia();
    void SetProgressTimer(bool on);
    // One progress poll; the progress timer calls it every 500 ms while ProgressOn.
    void UpdateProgress();
    void NextDirTrack();
    void SelectCDTrack();
    void Rewind();
    void SeekToSlider();
    void ShowHelp();
    void HidePlayer();
    // The Choose and Select buttons.
    void ChoosePlayDir();
    void SelectFile();
    void ApplyLookW();
    void ApplyLookS();
    void ApplyLookC();
    void ScaleLayout();

    // A scan or drive search is under way.
    bool Busy() const { return m_scanning || m_searchingCd; }
    bool ProgressOn() const { return m_progressOn; }
    bool Halted() const { return m_halted; }
    bool IncludeSubDirs() const { return m_includeSubDirs; }
    bool CDRandom() const { return m_cdRandom; }
    uint32_t LengthMs() const { return m_lengthMs; }
    // The elapsed time the displays show.
    uint32_t ElapsedMs() const { return m_elapsedMs; }
    int DirIndex() const { return m_dirIndex; }
    int ListIndex() const { return m_listIndex; }
    uint32_t TrackCount() const { return m_trackCount; }
    uint32_t TrackNo() const { return m_trackNo; }
    // The media library's reason for the last failed open.
    QString LastError() const { return m_lastError; }

    // The window's displays, as a user sees them.
    QString TitleText() const;
    QString LengthText() const;
    QString PositionText() const;
    QString FolderText() const;
    QString LoopText() const;
    int SliderValue() const;
    void SetSliderValue(int value);
    // The buttons by their labels ("Choose", "Play Dir", "CD", ...) or picture names.
    ObButton* ButtonFor(const QString& label) const;
    QColor TitleInk() const;

signals:
    // After each progress poll, whichever way it ended.
    void Polled();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void TakeLength();
    // The play directory or the play list, seen alike.
    struct Source {
        std::vector<QString>* files = nullptr;
        std::vector<char>* played = nullptr;
        int* index = nullptr;
        int* remaining = nullptr;
        explicit operator bool() const { return files != nullptr; }
    };
    Source DirSource();
    Source ListSource();
    Source CurrentSource();

    void BuildWindow();
    ObButton* AddButton(const QString& text, const QRect& r, const QColor& ink, void (TAudPlay::*action)());
    ObButton* AddImageButton(const QString& image, const QRect& r, void (TAudPlay::*action)());
    ObText* AddText(const QString& text, const QRect& r, const QColor& ink, bool framed);
    void SetTitleColor(const QColor& c);
    void SetButtonFont(ObButton* b, bool bold, bool underline);
    void ShowTitle(const QString& text);
    void ShowLength(uint32_t ms);
    void ShowElapsed(uint32_t ms);
    void PlayDirFromAlbum(TAlbum* album);
    void OpenFilePath(bool fromAlbum, const QString& path, bool playNow);
    QString DirEntryPath(const QString& entry) const;
    // CurFile and CurTitle for an entry of the current source.
    void UseEntry(const QString& entry);
    QString CdTitle() const;
    void ShowPlayImage(bool playing);
    void StartDirEntry(bool fromStart);
    void StepTrack(bool forward);
    void StepCD(bool forward);
    void AfterScan();
    void AfterCdSearch(const QString& device, const platform::CdToc& toc);
    bool CdProgress(uint32_t& elapsed);
    void Inform(const QString& text);
    void Report(const QString& text);
    QWidget* DialogOwner() const;

    TAppCore* m_core;
    TAlbum* m_album;
    MusicBackend m_backend;

    QString m_curFile, m_curTitle;
    char m_playMode = 'F';
    char m_playState = 'x';
    bool m_playOnOpen = false, m_randomOn = false, m_progressOn = false, m_resumeWanted = false;
    bool m_halted = true, m_quiet = false, m_loopOn = false;
    QColor m_fileColor{191, 191, 88}, m_dirColor{101, 141, 222}, m_cdColor{101, 222, 141};
    QColor m_titleColor;
    std::unique_ptr<platform::MediaPlayback> m_media;
    int64_t m_duration = 0;
    uint32_t m_lengthMs = 0;
    uint32_t m_elapsedMs = 0;
    QString m_lastError;
    QTimer m_progress;

    std::unique_ptr<CdDevice> m_cd;
    bool m_cdRandom = false;
    uint32_t m_trackCount = 0, m_trackNo = 0, m_trackStart = 0, m_trackElapsed = 0;
    bool m_searchingCd = false;

    QString m_playDir;
    bool m_includeSubDirs = false, m_dirScanned = false, m_scanning = false, m_playAfterScan = false;
    int m_scanGeneration = 0;
    std::vector<QString> m_dirFiles;
    std::vector<char> m_dirPlayed;
    int m_dirIndex = 0, m_dirRemaining = 0;
    std::vector<QString> m_playListFiles;
    std::vector<char> m_listPlayed;
    int m_listIndex = 0, m_listRemaining = 0;

    bool m_open = false;
    QPointer<QWidget> m_owner;
    ObPanel* m_panel = nullptr;
    ObText *m_title = nullptr, *m_dirLabel = nullptr, *m_folder = nullptr, *m_length = nullptr, *m_position = nullptr;
    ObButton *m_choose = nullptr, *m_play = nullptr, *m_stop = nullptr, *m_reset = nullptr, *m_loop = nullptr;
    ObButton *m_select = nullptr, *m_help = nullptr, *m_hide = nullptr, *m_playDirBtn = nullptr,
             *m_random = nullptr, *m_cdBtn = nullptr, *m_prev = nullptr, *m_next = nullptr;
    ObSlider* m_slider = nullptr;
};
