#pragma once
// The image library's context: the extension and video tables with the dialogs' filter strings, the
// library's own options on the config store, the flags that steer loading, and loading itself.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/img_save.h"
#include "imglib/load_img.h"
#include "platform/byte_record.h"

class QWidget;

namespace platform {
class ConfigBatch;
class ConfigStore;
}

namespace OrbImgUt {

// A load whose options were taken from the context on the context's thread, so that running it
// touches nothing of the context: it may run on any thread.
struct PreparedLoad {
    std::optional<ImgType> type;  // none: the file is taken as a video and its poster frame grabbed
    LoadJob job;                  // job.path is the file
    // Fills the slot as TImgCtx::LoadImg does, with the same results and failures; a load stopped
    // through job.stop or its pool's job leaves the slot empty, with kLoadStopped.
    bool Run(std::unique_ptr<TDibImg>& slot, std::string& why) const;
    // The picture's width and height from the file's header, no pixel decoded. Nothing is read
    // for a video: false with a reason, as when the header does not read.
    bool ReadSize(int64_t& w, int64_t& h, std::string& why) const;
    // Every image format's size reads from its header; a video's does not.
    bool SizeReadable() const { return type.has_value(); }
};

class DeviceContext;
class TDibImg;
struct TRect;

// "ImgOpts": the image options, 36 bytes as stored.
struct TImgOptsRec : platform::ByteRecord<36> {
    static constexpr size_t kSaveFormat = 0;      // 0 the loaded image's format, 1 the one at kSaveExt
    static constexpr size_t kSaveExt = 1;         // 6 bytes, no dot, NUL-padded
    static constexpr size_t kSaveExtLen = 6;
    static constexpr size_t kVersion = 7;
    static constexpr size_t kJpegQuality = 8;     // int32, 1..100
    static constexpr size_t kJ2kLossless = 12;
    static constexpr size_t kTiffCompression = 16;  // uint32, libtiff's numbering
    static constexpr size_t kSaveOptFlag = 24;
    static constexpr size_t kSaveOptChoice = 25;
    static constexpr size_t kShowPreview = 28;
    static constexpr size_t kWriteExif = 32;

    void SetDefaults();
    // The save extension: kSaveExt's bytes up to their first NUL.
    QString SaveExt() const;
    bool ShowPreview() const { return U8(kShowPreview) != 0; }
    void SetShowPreview(bool on) { SetU8(kShowPreview, on ? 1 : 0); }
};

// "ColOpts": an int32 at 0 and 56 bytes carried as they are.
struct TColOptsRec : platform::ByteRecord<60> {
    void SetDefaults();
};

class TImgCtx {
public:
    // Reads the options under "software\" + key of the current user (an empty key becomes
    // "Orbanel\Brindelo"). The pictures folder, when given, stands in for the user's pictures folder
    // as the default save folder (tests); otherwise the system's is asked.
    TImgCtx(platform::ConfigStore& store, const QString& key,
            std::optional<QString> picturesFolder = std::nullopt);
    // Writes nothing: a show only reads the settings, and a configuration that is cancelled
    // leaves them as they were. Options that are dirty from the start (defaults, a save folder
    // that was not found) are stored by the next SaveOpts or the configuration's Save.
    ~TImgCtx();
    TImgCtx(const TImgCtx&) = delete;
    TImgCtx& operator=(const TImgCtx&) = delete;

    void LoadOpts();
    // Writes the values the dirty flags ask for in one rewrite of the store, and clears the flags;
    // false, with the flags kept, when the store refused it. Nothing dirty: the store is left alone.
    bool SaveOpts();
    // The same values added to a caller's batch, for a save of the caller's own that takes them
    // along; PendingOptsSaved once that batch is committed.
    void AddPendingOpts(platform::ConfigBatch& batch);
    void PendingOptsSaved();

    // The registry path of the options: "software\" + key.
    QString RegPath() const { return "software\\" + Key; }

    // True when the path names an existing directory.
    static bool DirFound(const QString& path);
    // True when the path names an existing file or directory.
    static bool PathExists(const QString& path);
    // True when the path names an existing file or directory; "*" and "?" in its last component
    // match as a file search would.
    static bool FileFound(const QString& path);
    // Bounded copies into fixed buffers: the source and its NUL must fit the target (size in
    // elements), else the target becomes empty (when it has room for the NUL) and the result is false.
    static bool CopyStr(const char* source, char* target, size_t targetSize);
    static bool CopyWStr(const char16_t* source, char16_t* target, size_t targetSize);

    // The ImgType of a path by the extension of its file name (from its last "."), lower-cased;
    // none for a name without one or with an extension outside the table.
    std::optional<ImgType> TypeOf(const QString& path) const;

    // Loads a picture file, reduced to at most maxW x maxH as the format's rule says (0: no limit),
    // into a new image in the slot; whatever the slot held is deleted first. The loader is picked by
    // the file's extension; any other file is taken as a video and its poster frame is grabbed.
    // False when the file does not exist (slot empty) or cannot be read (slot holds the new image in
    // an unspecified state); `why` says what failed.
    bool LoadImg(std::unique_ptr<TDibImg>& slot, const QString& path, int32_t maxW, int32_t maxH,
                 bool infoOnly, std::string& why);
    bool LoadImg(std::unique_ptr<TDibImg>& slot, const QString& path, int32_t maxW, int32_t maxH,
                 bool infoOnly = false);

    // Draws a picture into a box of the target (actual size, fit or fill); see draw_img.h.
    static void DrawImg(DeviceContext& target, const TDibImg* picture, TRect* rect, bool centre, int16_t mode,
                        bool stretch, bool fillMargins, char mirror);

    // Writes the picture, or the rectangle the crop rule gives (see SaveCrop), in the format of the
    // path's extension, with the ICC profile of the metadata source (may be null) and, when the
    // options ask for it, its EXIF block; PNG can mark one colour transparent. JPEG quality, TIFF
    // compression and JPEG-2000 lossless come from the options. The file is replaced only by a
    // complete new one: on any failure the result is false, `why` says what failed, and an old file
    // of that name is left as it was.
    bool SaveImg(const TDibImg* image, const QString& path, const TDibImg* meta, int32_t cropX, int32_t cropY,
                 int32_t cropW, int32_t cropH, bool pngTransparent, COLORREF transparentColour, std::string& why);
    bool SaveImg(const TDibImg* image, const QString& path, const TDibImg* meta, int32_t cropX, int32_t cropY,
                 int32_t cropW, int32_t cropH, bool pngTransparent = false, COLORREF transparentColour = 0);
    // One format each, for a rectangle that lies inside the picture; as SaveImg otherwise. SaveTiff
    // writes DNG for a ".dng" path; SaveJasper JPEG-2000, PPM or Sun raster by the path's extension.
    bool SaveBmp(const TDibImg* image, const QString& path, const SaveRect& rect, std::string& why);
    bool SaveJpeg(const TDibImg* image, const QString& path, const TDibImg* meta, const SaveRect& rect,
                  std::string& why);
    bool SaveTiff(const TDibImg* image, const QString& path, const TDibImg* meta, const SaveRect& rect,
                  std::string& why);
    bool SaveJasper(const TDibImg* image, const QString& path, const SaveRect& rect, std::string& why);
    bool SavePng(const TDibImg* image, const QString& path, const TDibImg* meta, const SaveRect& rect,
                 bool transparent, COLORREF transparentColour, std::string& why);
    bool SavePsd(const TDibImg* image, const QString& path, const TDibImg* meta, const SaveRect& rect,
                 std::string& why);
    // The whole picture as Targa.
    bool SaveTga(const TDibImg* image, const QString& path);

    // The font chooser over the owner: see ChooseFontWith (img_extras.h). The character set is left
    // as given. False when the user cancels.
    static bool ChooseFont(QWidget* owner, QString& face, int16_t& points, int16_t& weight, char& italic,
                           char& charSet, uint32_t flags);

    // The job a load of this path runs with: the context's flags at this moment.
    LoadJob MakeJob(const QString& path, ImgType type, int32_t maxW, int32_t maxH) const;
    // A load of the path with the context's options at this moment, to run anywhere.
    PreparedLoad PrepareLoad(const QString& path, int32_t maxW, int32_t maxH) const;

    const uint8_t OptsVersion = 36;
    QString Key;
    QStringList ImgExts;            // with their dot, lower case
    std::vector<ImgType> ImgTypes;  // same index as ImgExts
    QString SaveExt;
    QString ImgFilterDesc, ImgFilterPat;
    QStringList VidExts;
    QString VidFilterDesc, VidFilterPat;
    QString AllFilterDesc, AllFilterPat;
    bool InfoOnly = false;
    bool ImgOptsDirty = false;
    bool ColOptsDirty = false;
    bool SkipMeta = false;
    bool KeepImgRes = false;
    bool KeepXmp = false;
    bool KeepExif = false;
    bool KeepComment = false;
    TDibImg* CurImg = nullptr;  // the image the running load fills; not owned
    TImgOptsRec ImgOpts;
    QString SaveDir;
    QString SavePrfx;
    QString ScrptDir;
    TColOptsRec ColOpts;
    QString SelProf;

private:
    bool SaveAs(ImgType type, const TDibImg* image, const QString& path, const TDibImg* meta, const SaveRect& rect,
                bool pngTransparent, COLORREF transparentColour, std::string& why);

    platform::ConfigStore& m_store;
    std::optional<QString> m_pictures;
};

}  // namespace OrbImgUt
