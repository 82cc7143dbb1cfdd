#pragma once
// The video player: one video file in a window of its own, run modally by the show, the gallery
// tour and the photo window. Frames come from the media library through a frame sink and are
// painted into the picture's rectangle; either a full control bar below the picture or a narrow
// side panel at the window's right edge carries the controls.
#include <QDialog>
#include <QImage>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

#include "imglib/file_dialogs.h"
#include "platform/media_playback.h"
#include "players/video_placement.h"

class ObButton;
class ObPanel;
class ObSlider;
class ObText;
class TAlbum;
class TAppCore;

// What the video player needs of the machine; tests pass fakes.
struct VideoBackend {
    std::function<std::unique_ptr<platform::MediaPlayback>()> newPlayback;
    std::function<bool(const QString& path, platform::MediaFacts& facts)> discover;
    OrbImgUt::FileDialogs* dialogs = nullptr;  // not owned; none leaves Select without a dialog

    static VideoBackend System();
};

class TVidPlay : public QDialog {
    Q_OBJECT
public:
    // file: as the album stores it; empty keeps the core's CurVideo.
    TVidPlay(TAppCore* core, TAlbum* album, const QByteArray& file, bool autoPlay, bool closeAtEnd,
             bool showControls, VideoBackend backend = VideoBackend::System());
    ~TVidPlay() override;

    // Runs the window modally; returns at once, without showing it, when it was made to play by
    // itself and close at the end but has nothing it can play.
    int exec() override;

    bool OpenVideo();
    void ReleaseMedia();
    void PlaceVideo();
    void Play();
    void Stop();
    void StepSecond(bool forward);
    void Rewind();
    void ChangeRate(int direction);
    void SeekToSlider();
    void UpdateProgress();
    void CloseVideo();
    void ToggleControls();
    void ToggleFullScreen();
    void SelectFile();
    void ShowHelp();
    // The player's keys; true when the key was used.
    bool Key(int key);

    // What a user or a caller sees.
    bool HasMedia() const { return m_media != nullptr; }
    bool HasAudio() const { return m_facts.hasAudio; }
    QSize VideoSize() const { return {m_videoW, m_videoH}; }
    bool VideoShown() const { return m_videoShown; }
    bool FullScreenOn() const { return m_fullScreenOn; }
    bool ShowControls() const { return m_showControls; }
    bool CloseAtEnd() const { return m_closeAtEnd; }
    bool ProgressOn() const { return m_progressOn; }
    double Rate() const { return m_rate; }
    int64_t Position() const;
    bool Running() const;
    QRect VideoRect() const { return m_placement.video; }
    QWidget* VisiblePanel() const;
    QString FileNameText() const;
    QString LengthText() const;
    QString PositionText() const;
    QString RateText() const;
    // Why the last open failed, in the media library's words.
    QString LastError() const { return m_lastError; }
    int SliderValue() const;
    void SetSliderValue(int value);
    // The newest frame has been taken into the picture (the frame timer does this by itself).
    bool TakeFrame();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void BuildWindow();
    ObButton* AddButton(ObPanel* panel, const QString& text, const QRect& r, const QColor& ink,
                       std::function<void()> action, int pixelHeight = 0);
    ObText* AddField(const QRect& r, const QColor& ink, bool paper);
    void ShowPlayImage(bool playing);
    void ShowPosition(int64_t position);
    void TakeLength();
    QSize ScreenSize() const;

    TAppCore* m_core;
    TAlbum* m_album;
    VideoBackend m_backend;
    std::unique_ptr<platform::MediaPlayback> m_media;
    platform::MediaFacts m_facts;

    bool m_autoPlay, m_closeAtEnd, m_showControls;
    bool m_fullScreenOn = true;
    bool m_nothingToPlay = false;
    QString m_lastError;
    bool m_videoSizeKnown = false, m_videoShown = false, m_progressOn = false;
    int m_videoW = 400, m_videoH = 300;
    uint32_t m_lengthMs = 0;
    int64_t m_duration = 0;
    double m_rate = 1.0;
    QColor m_backColor{0, 0, 0};
    VideoPlacement m_placement;
    QTimer m_progress;
    QTimer m_frameTimer;
    uint64_t m_frameSerial = 0;
    QImage m_picture;  // the newest frame at the picture's size

    ObPanel* m_bar = nullptr;
    ObPanel* m_side = nullptr;
    ObText *m_fileName = nullptr, *m_length = nullptr, *m_position = nullptr, *m_rateField = nullptr;
    ObButton *m_play = nullptr, *m_help = nullptr, *m_slower = nullptr, *m_normal = nullptr, *m_faster = nullptr;
    std::vector<std::pair<ObButton*, int>> m_boldButtons;  // and their height steps
    ObSlider* m_slider = nullptr;
};
