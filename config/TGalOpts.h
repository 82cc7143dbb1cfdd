#pragma once
// "Gallery Options": edits the core's gallery options record and the album's gallery appearance
// (ceiling, walls and floor, picture frames, doors and borders). Save stores the record as
// "GalOpts" under the core's own key every time, and changes the album in memory only where a
// value differs, setting the album's Modified flag so that its caller writes the companion file.
// Until Save nothing outside the dialog changes, except the core's texture caches; a Save that
// cannot store the record changes nothing outside the dialog, says why and leaves the dialog open.
#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "config/sub_dialog.h"
#include "core/option_records.h"
#include "core/photo_preparation.h"

class ObButton;
class ObDrop;
class ObEditNo;
class ObImgBox;
class ObOpt;
class ObPanel;
class ObSlider;
class ObText;
class ObTitleBox;
class SpinImgBox;
class TAlbum;
class TAppCore;
namespace OrbImgUt {
class FileDialogs;
class TDibImg;
}  // namespace OrbImgUt

// Runs the dialog modally over the owner on the core's record and the album's option block.
void RunGalOpts(QWidget* owner, TAppCore& core, TAlbum& album, OrbImgUt::FileDialogs& files);

class TGalOpts : public SubDialog {
    Q_OBJECT
public:
    // How the dialog asks for a colour: the chosen one, or nothing when the picker was cancelled.
    using ColorPicker = std::function<std::optional<QColor>(QWidget* owner, const QColor& start)>;

    // Without a picker the program's own colour picker is used.
    TGalOpts(TAppCore* core, TAlbum* album, OrbImgUt::FileDialogs& files, ColorPicker picker = {},
             QWidget* parent = nullptr);
    ~TGalOpts() override;

    // Handlers; indices as the controls stand: engine 0 DirectX 9, 1 OpenGL; tiling 0 Scale,
    // 1 Repeat; surfaces 0 ceiling, 1 walls, 2 floor.
    void SetEngine(int i);
    void SetTiling(int i);
    static void ShowSliderValue(const ObSlider* slider, ObText* label);
    // i: a surface, 11 the picture frames, 22 the borders; any other value does nothing.
    void PickColor(int i);
    void SelectPattern(int i);
    // After "Use Album Pattern" of surface i was toggled.
    void LoadPatternPreview(int i);
    // Whether a surface's pattern is still decoding.
    bool PatternsPending() const;
    // Whether one of those decodes is to decide if its surface shows a pattern at all: a Save
    // meanwhile is made once they have.
    bool PatternUseUndecided() const;
    // d: -1 back, +1 on, 0 only shows the current choice.
    void StepFrame(int d);
    void StepDoor(int d);
    void StepBorder(int d);
    void Save();
    void ShowHelp();
    // Ends the dialog, dropping the previews still decoding and a Save waiting for them.
    void done(int code) override;

    TAppCore* Core;
    TAlbum* Album;

    std::array<bool, 3> SurfUsePattern{};
    std::array<bool, 3> SurfUseAlbum{};
    std::array<QByteArray, 3> SurfPatterns;  // as the album stores them
    std::array<std::unique_ptr<OrbImgUt::TDibImg>, 3> SurfImgs;
    std::unique_ptr<OrbImgUt::TDibImg> DoorPreview;
    std::unique_ptr<OrbImgUt::TDibImg> FramePreview;
    int FrameStep = 0;   // 0 solid colour, 1 vary by gallery, 2 vary by photo, 3..15 frame 1..13
    int DoorStep = -1;   // -1 black doors, 0 random image, 1..12 door image
    int BorderStep = -1; // -1 border colour, 0 random image, 1..9 border image
    std::array<uint32_t, 3> SurfColors{};  // COLORREF
    uint32_t FrameColor = 0;
    uint32_t BorderColor = 0;

    // The controls, by the box they sit in.
    ObTitleBox* EngineBox = nullptr;
    ObOpt* DirectX = nullptr;
    ObOpt* OpenGL = nullptr;

    ObTitleBox* ViewBox = nullptr;
    ObDrop* FieldOfView = nullptr;
    ObDrop* Resolution = nullptr;
    ObDrop* Quality = nullptr;
    ObOpt* HideTitles = nullptr;
    ObOpt* HideNavBar = nullptr;

    ObTitleBox* StructureBox = nullptr;
    ObTitleBox* StylesBox = nullptr;
    std::array<ObOpt*, 6> Styles{};  // style 1..6 at index 0..5
    ObDrop* Sequence = nullptr;
    ObDrop* MaxPhotos = nullptr;
    std::array<ObTitleBox*, 3> SurfBoxes{};
    std::array<ObImgBox*, 3> SurfPreviews{};
    std::array<ObButton*, 3> SurfColorButtons{};
    std::array<ObButton*, 3> SurfPatternButtons{};
    std::array<ObOpt*, 3> UseAlbumPattern{};
    ObOpt* Alternate = nullptr;
    ObTitleBox* TilingBox = nullptr;
    ObOpt* Scale = nullptr;
    ObOpt* Repeat = nullptr;
    ObDrop* TileDensity = nullptr;

    ObTitleBox* FramesBox = nullptr;
    ObOpt* ShowFrames = nullptr;
    ObText* FrameCaption = nullptr;
    SpinImgBox* FrameBox = nullptr;
    ObButton* FrameColorButton = nullptr;
    ObSlider* FrameWidth = nullptr;
    ObText* FrameWidthValue = nullptr;

    ObTitleBox* DoorsBox = nullptr;
    SpinImgBox* DoorBox = nullptr;
    ObOpt* ShowBorders = nullptr;
    ObText* BorderCaption = nullptr;
    SpinImgBox* BorderBox = nullptr;
    ObButton* BorderColorButton = nullptr;

    ObTitleBox* ExploreBox = nullptr;
    ObSlider* Velocity = nullptr;
    ObText* VelocityValue = nullptr;
    ObSlider* Smoothness = nullptr;
    ObText* SmoothnessValue = nullptr;
    ObOpt* ViewPhotos = nullptr;
    ObEditNo* ViewSecs = nullptr;
    ObSlider* ViewDistance = nullptr;
    ObText* ViewDistanceValue = nullptr;
    ObDrop* LookAt = nullptr;
    ObOpt* ViewFromCenter = nullptr;
    ObOpt* SoundEffects = nullptr;

    ObPanel* ButtonPanel = nullptr;
    ObButton* SaveButton = nullptr;
    ObButton* CancelButton = nullptr;
    ObButton* HelpButton = nullptr;

private:
    void BuildControls();
    void ScaleWindow();
    void ApplyLook();
    void ShowValues();
    void BindHandlers();
    std::array<std::pair<ObSlider*, ObText*>, 4> SliderLabels() const;
    // The surface's preview: its picture when it shows a pattern and has one, else its colour.
    void ShowSurface(int i);
    // The surface leaves the album's pattern for its own pattern or, without one, its colour.
    void ShowOwnSurface(int i, bool pattern);
    // Decodes the surface's own pattern file on a worker, no larger than the gallery's texture of
    // it, showing the colour until it is in; with usesIfRead, the surface shows a pattern only if
    // the file reads.
    void LoadSurfacePattern(int i, const QString& path, bool usesIfRead);
    // Makes the Save that waited for PatternUseUndecided, once it is no longer so.
    void SaveIfWaiting();
    // The file of a surface pattern or of the album's background as a path here.
    QString LocalPath(const QByteArray& stored) const;
    // The core's record with the controls' values laid over it.
    TGalOptsRec RecordFromControls() const;
    void SaveAlbum();

    OrbImgUt::FileDialogs& m_files;
    ColorPicker m_pickColor;
    // The labels and buttons in the bold standard font.
    std::vector<QWidget*> m_bold;
    // The surfaces' pattern decodes: a photo taken as a pattern would hold the dialog for seconds.
    std::array<PhotoPreparation, 3> m_surfacePreps;
    // Per surface: its decode decides whether it shows a pattern (LoadSurfacePattern's usesIfRead).
    std::array<bool, 3> m_decidesUse{};
    bool m_saveWhenDecided = false;
};
