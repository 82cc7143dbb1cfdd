#pragma once
// The main configuration window: edits the screensaver's own settings, chooses the album, the
// background and the play directory, opens the gallery, colour-animation and about dialogs, and
// writes the settings back on Save (the only place it writes them). It builds its own settings
// holder, core and album, exactly as the show does.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/TAppCore.h"
#include "core/photo_preparation.h"

class ObButton;
class ObDrop;
class ObEditNo;
class ObOpt;
class ObPanel;
class ObSep;
class ObText;
class ObTitleBox;
class TAlbum;
class TSaverSettings;
namespace OrbImgUt {
class FileDialogs;
class TDibImg;
}  // namespace OrbImgUt

// The dialogs the window opens. Each runs modally and returns when the user has answered; an empty
// entry is a dialog that is not available yet, and its button says so.
struct TCfgDialogs {
    // The open-image, open-file and select-folder dialogs, made on the window's own core.
    std::function<std::unique_ptr<OrbImgUt::FileDialogs>(TAppCore& core)> fileDialogs;
    // The colour picker: the chosen colour, or nothing when it was cancelled.
    std::function<std::optional<QColor>(QWidget* owner, const QColor& start)> pickColor;
    // Gallery options on the album's option block; may set the album's Modified flag.
    std::function<void(QWidget* owner, TAppCore& core, TAlbum& album, OrbImgUt::FileDialogs& files)>
        galleryOptions;
    std::function<void(QWidget* owner, TAppCore& core)> colourOptions;
    std::function<void(QWidget* owner, TAppCore& core)> about;
};

class TTavSSCfg : public QWidget {
    Q_OBJECT
public:
    // Reads the settings and the album, builds every control and shows their values.
    TTavSSCfg(TCoreEnv env, TCfgDialogs dialogs);
    ~TTavSSCfg() override;
    TTavSSCfg(const TTavSSCfg&) = delete;
    TTavSSCfg& operator=(const TTavSSCfg&) = delete;

    // The handlers behind the controls, public so that tests press them as the user would.
    // The three exclusive groups: index 0, 1, 2 as the options stand in the window.
    void SetShowType(int i);
    void SetPlayMode(int i);
    void SetAudioSource(int i);
    void ShowGalOpts();
    void ShowAniColOpts();
    void SelectColor();
    void SelectPattern();
    void RevertBackground();
    void ChoosePlayDir();
    void SelectAlbum();
    void Save();
    void Cancel();
    void ShowAbout();
    void ShowHelp();

    // How the window ended: 1 Save, 2 Cancel, 0 still open or closed by its close box.
    int ExitCode() const { return m_exitCode; }
    // The background preview as Paint copies it: PaintW x PaintH.
    const QImage& Canvas() const { return m_canvas; }
    // Whether the pattern's preview is still decoding.
    bool PreviewPending() const { return m_previewPrep->Busy(); }

    std::unique_ptr<TSaverSettings> Settings;
    TAppCore* Core = nullptr;
    TAlbum* Album = nullptr;
    std::unique_ptr<OrbImgUt::TDibImg> BkgImg;
    uint32_t BkgColor = 0;  // COLORREF
    QString AlbumPath;
    QString BkgPattern;
    QString PlayDir;
    int PaintW = 0, PaintH = 0;
    bool OwnBkg = false;
    bool SubDirs = false;
    QColor CaptionPaper{36, 36, 36};

    // The controls, in the order they are built.
    struct Controls {
        ObTitleBox* typeBox;
        ObOpt* albumPages;
        ObOpt* individualPhotos;
        ObText* sequenceLabel;
        ObDrop* sequence;
        ObText* showSecsLabel;
        ObEditNo* showSecs;
        ObSep* typeSep;
        ObOpt* exploreGalleries;
        ObButton* galleryOptions;
        ObTitleBox* animBox;
        ObOpt* imageColors;
        ObOpt* backgroundColors;
        ObText* colorSecsLabel;
        ObEditNo* colorSecs;
        ObButton* animOptions;
        ObTitleBox* bkgBox;
        ObButton* selectColor;
        ObButton* selectPattern;
        ObButton* revert;
        ObPanel* titlesPanel;
        ObOpt* showTitles;
        ObTitleBox* avBox;
        ObOpt* playAudio;
        ObOpt* loop;
        ObOpt* showAudioPlayer;
        ObTitleBox* sourceBox;
        ObOpt* albumAudios;
        ObOpt* playWithPhotos;
        ObText* orLabel;
        ObOpt* playContinuously;
        ObOpt* audioCd;
        ObOpt* randomSequence;
        ObOpt* playDirectory;
        ObText* playDirField;
        ObButton* selectPlayDir;
        ObOpt* playVideos;
        ObOpt* showVideoControls;
        ObTitleBox* albumBox;
        ObText* albumField;
        ObButton* selectAlbum;
        ObPanel* buttonPanel;
        ObButton* save;
        ObButton* cancel;
        ObButton* about;
        ObButton* help;
    };
    const Controls& Ctl() const { return m_ctl; }

signals:
    void Closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildControls();
    void ScaleWindow();
    void ApplyLook();
    void BindHandlers();
    // The slide-show values of a record or of an album's option block.
    void ShowSlideValues(int type, int sequence, int showSecs, bool titles, bool animImage, bool animBkg,
                         int colorSecs);
    // The audio/video values, SubDirs included.
    void ShowAVValues(const TTavAVCfgRec& av);
    void ShowPaths();
    // The album's play directory, else its audio folder; empty when it names neither.
    QString AlbumPlayDir() const;
    // Background colour and pattern from the album, not the window's own.
    void TakeAlbumBackground();
    // Loads BkgPattern into the preview (none when empty or unreadable) on a worker, and repaints
    // once it is in; until then the preview keeps what it shows.
    void LoadPreview();
    void ComposeCanvas();
    void Repaint();
    // False, after the message, when the dialog behind a button is not built yet.
    bool Available(bool present, const QString& missing);
    bool FileDialogsAvailable();
    void RefocusAfterDialog();
    void End(int code);

    TCfgDialogs m_dialogs;
    std::unique_ptr<OrbImgUt::FileDialogs> m_files;
    Controls m_ctl{};
    QImage m_canvas;
    // BkgImg's decode: a photo taken as the pattern would hold the dialog for seconds.
    std::unique_ptr<PhotoPreparation> m_previewPrep = std::make_unique<PhotoPreparation>();
    int m_exitCode = 0;
    bool m_writePending = false;
    bool m_saving = false;  // see OneSave
};
