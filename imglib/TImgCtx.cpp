/*
 * Builds the extension tables and file-dialog filter strings, and keeps the library's options in
 * the config store. LoadOpts reads the stored records and strings and falls back to defaults,
 * marking ImgOptsDirty where a value must be written back. AddPendingOpts turns the dirty flags
 * into batch writes, and SaveOpts commits such a batch itself. MakeJob copies the load flags into
 * a LoadJob.
 */
#include "imglib/TImgCtx.h"

#include <QDir>
#include <QFileInfo>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "imglib/TDibImg.h"
#include "imglib/draw_img.h"
#include "platform/config_store.h"
#include "platform/folders.h"

namespace OrbImgUt {

namespace {

// The rows are added to ImgExts and ImgTypes in table order, so TypeOf's index into ImgExts is
// valid in ImgTypes.
struct ExtRow {
    const char* ext;
    ImgType type;
};
// Looked up in this order; the first match wins.
constexpr ExtRow kImageExts[] = {
    {".jpg", ImgType::Jpeg}, {".jpeg", ImgType::Jpeg}, {".tif", ImgType::Tiff}, {".tiff", ImgType::Tiff},
    {".bmp", ImgType::Bmp},  {".png", ImgType::Png},   {".ppm", ImgType::Ppm},  {".tga", ImgType::Tga},
    {".j2k", ImgType::Jp2},  {".jp2", ImgType::Jp2},   {".jpc", ImgType::Jpc},  {".ras", ImgType::Ras},
    {".psd", ImgType::Psd},  {".dng", ImgType::Dng},
};
// The Windows list first; then the containers the installed media library also plays (Ogg,
// Matroska and WebM, MPEG-4 video, MPEG transport streams), so such clips can be chosen too.
constexpr const char* kVideoExts[] = {".avi", ".wmv", ".asf", ".qt",  ".mov", ".mpg", ".mpeg", ".mp2",
                                      ".mp4", ".mts", ".m2ts", ".flv", ".3gp", ".3g2", ".m1v", ".vob",
                                      ".ogv", ".ogg", ".webm", ".mkv", ".m4v", ".ts"};

// Turns each extension into a wildcard and joins them with ';': {".jpg", ".png"} gives
// "*.jpg;*.png".
QString Patterns(const QStringList& exts) {
    QStringList out;
    for (const QString& e : exts) out << "*" + e;
    return out.join(';');
}

// A text value as the registry's narrow read gives it: the bytes up to the first NUL, whatever the
// stored type.
std::optional<QString> ReadText(const platform::ConfigStore& store, const QString& key, const char* name) {
    const auto v = store.Query(platform::Hive::CurrentUser, key, name);
    if (!v) return std::nullopt;
    QByteArray bytes = v->data;
    // Only the bytes before the first NUL survive, so a stored "abc\0junk" reads as "abc".
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

// Strips every trailing '/' or '\\' but never the last character: "C:/Pics//" becomes "C:/Pics",
// while "/" stays.
QString WithoutTrailingSeparator(QString dir) {
    while (dir.size() > 1 && (dir.endsWith('/') || dir.endsWith('\\'))) dir.chop(1);
    return dir;
}

// The scan for the NUL stops at targetSize elements, so a long source is never read past that
// bound. With targetSize 4, "abc" copies four elements including its NUL. "abcd" finds no NUL in
// range, so it empties the target and returns false.
template <class Char>
bool BoundedCopy(const Char* source, Char* target, size_t targetSize) {
    if (!target || targetSize == 0) return false;
    if (!source) {
        target[0] = 0;
        return false;
    }
    size_t n = 0;
    while (n < targetSize && source[n] != 0) ++n;
    if (n == targetSize) {
        target[0] = 0;
        return false;
    }
    std::copy(source, source + n + 1, target);
    return true;
}

}  // namespace

// The record starts all zero, so the bytes after "jpg" stay NUL and any field not set here, such
// as kSaveFormat or kWriteExif, is 0.
void TImgOptsRec::SetDefaults() {
    *this = TImgOptsRec{};
    std::memcpy(data() + kSaveExt, "jpg", 3);
    SetI32(kJpegQuality, 92);
    SetU8(kJ2kLossless, 1);
    SetU32(kTiffCompression, 32946);
    SetI32(20, 1);
    SetU8(kSaveOptFlag, 1);
    SetU8(kSaveOptChoice, 1);
    SetU8(kShowPreview, 1);
    SetI16(30, 72);
}

// strnlen caps the scan at six bytes, so an extension that fills the field with no NUL still reads
// as six characters.
QString TImgOptsRec::SaveExt() const {
    const char* p = reinterpret_cast<const char*>(data() + kSaveExt);
    return QString::fromLatin1(p, qsizetype(strnlen(p, kSaveExtLen)));
}

void TColOptsRec::SetDefaults() {
    *this = TColOptsRec{};
    SetI32(0, 1);
}

TImgCtx::TImgCtx(platform::ConfigStore& store, const QString& key, std::optional<QString> picturesFolder)
    : Key(key.isEmpty() ? QStringLiteral("Orbanel\\Brindelo") : key),
      m_store(store),
      m_pictures(std::move(picturesFolder)) {
    QStringList descExts;
    for (const ExtRow& row : kImageExts) {
        ImgExts << QString::fromLatin1(row.ext);
        ImgTypes.push_back(row.type);
    }
    for (const char* e : kVideoExts) VidExts << QString::fromLatin1(e);
    // Descriptions separate the extensions with ',' and patterns with ';'. The combined pattern is
    // the image patterns followed by the video patterns.
    ImgFilterDesc = "Image Files (" + ImgExts.join(',') + ")";
    ImgFilterPat = Patterns(ImgExts);
    VidFilterDesc = "Video Files (" + VidExts.join(',') + ")";
    VidFilterPat = Patterns(VidExts);
    AllFilterDesc = "Image and Video Files";
    AllFilterPat = ImgFilterPat + ";" + VidFilterPat;

    // libtiff would otherwise print to the terminal; its loader collects messages per handle.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);

    LoadOpts();
    SkipMeta = KeepImgRes = KeepXmp = KeepExif = KeepComment = false;
}

TImgCtx::~TImgCtx() = default;

void TImgCtx::LoadOpts() {
    // These two are reset first, so a value missing from the store leaves them at their defaults.
    SavePrfx = QStringLiteral("Sav");
    SelProf.clear();
    const QString path = RegPath();
    bool imgOptsFound = false;
    bool saveDirFound = false;
    bool colOptsFound = false;
    if (m_store.KeyExists(platform::Hive::CurrentUser, path)) {
        if (auto bytes = m_store.QueryBinary(platform::Hive::CurrentUser, path, "ImgOpts", int(TImgOptsRec::kSize)))
            imgOptsFound = ImgOpts.Assign(*bytes);
        if (auto dir = ReadText(m_store, path, "SaveDir")) {
            SaveDir = *dir;
            // A stored folder counts only while it exists; otherwise it is replaced further down.
            saveDirFound = !SaveDir.isEmpty() && DirFound(SaveDir);
        }
        if (auto prefix = ReadText(m_store, path, "SavePrfx")) SavePrfx = *prefix;
        if (auto dir = ReadText(m_store, path, "ScrptDir")) ScrptDir = *dir;
        if (!ScrptDir.isEmpty() && !DirFound(ScrptDir)) ScrptDir.clear();
        if (auto bytes = m_store.QueryBinary(platform::Hive::CurrentUser, path, "ColOpts", int(TColOptsRec::kSize)))
            colOptsFound = ColOpts.Assign(*bytes);
        if (auto prof = ReadText(m_store, path, "SelProf")) SelProf = *prof;
        if (!SelProf.isEmpty() && !FileFound(SelProf)) SelProf.clear();
        if (imgOptsFound) {
            ImgOptsDirty = false;
            // Records older than version 35 kept stray bytes after a 4-letter extension.
            if (ImgOpts.U8(TImgOptsRec::kVersion) < 35) {
                // Offsets 5 and 6 are the last two bytes of the six-byte extension field, so an
                // old record keeps at most four letters.
                ImgOpts.SetU8(5, 0);
                ImgOpts.SetU8(6, 0);
            }
        }
    }
    // A missing or unaccepted record gets the defaults and is marked dirty, so the next save
    // stores them.
    if (!imgOptsFound) {
        ImgOpts.SetDefaults();
        ImgOptsDirty = true;
    }
    SaveExt = ImgOpts.SaveExt();
    // The fallback folder is the given pictures folder or the system's, without trailing
    // separators. It must exist, and taking it marks the options dirty.
    if (!saveDirFound) {
        const QString pictures =
            WithoutTrailingSeparator(m_pictures ? *m_pictures : platform::SystemFolders::Query().pictures);
        if (!pictures.isEmpty() && DirFound(pictures)) {
            SaveDir = pictures;
            ImgOptsDirty = true;
        } else {
            SaveDir.clear();
        }
    }
    // These defaults do not set ColOptsDirty, so they are written only once something else sets
    // that flag.
    if (!colOptsFound) ColOpts.SetDefaults();
}

void TImgCtx::AddPendingOpts(platform::ConfigBatch& batch) {
    const QString path = RegPath();
    if (ImgOptsDirty) {
        // The version byte is stamped just before serialising, so every record written here
        // carries OptsVersion and skips the pre-35 repair when read back.
        ImgOpts.SetU8(TImgOptsRec::kVersion, OptsVersion);
        batch.SetBinary(path, "ImgOpts", ImgOpts.ToBytes());
        batch.SetString(path, "SaveDir", SaveDir);
        batch.SetString(path, "SavePrfx", SavePrfx);
        batch.SetString(path, "ScrptDir", ScrptDir);
    }
    if (ColOptsDirty) {
        batch.SetBinary(path, "ColOpts", ColOpts.ToBytes());
        // An empty SelProf is not written, so clearing it leaves the stored value as it was.
        if (!SelProf.isEmpty()) batch.SetString(path, "SelProf", SelProf);
    }
}

void TImgCtx::PendingOptsSaved() { ImgOptsDirty = ColOptsDirty = false; }

// The flags are cleared only after Commit succeeds, so a refused write is tried again by the next
// save.
bool TImgCtx::SaveOpts() {
    platform::ConfigBatch batch;
    AddPendingOpts(batch);
    if (!m_store.Commit(batch)) return false;
    PendingOptsSaved();
    return true;
}

bool TImgCtx::DirFound(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

bool TImgCtx::FileFound(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // A symlink counts even when its target is missing.
    if (info.exists() || info.isSymLink()) return true;
    const QString name = info.fileName();
    // Only the file-name part acts as a pattern. "shots/img_*.png" searches "shots" for
    // "img_*.png", counting hidden and system entries but not "." or "..".
    if (!name.contains('*') && !name.contains('?')) return false;
    const QDir dir = info.dir();
    return !dir.entryList({name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

bool TImgCtx::CopyStr(const char* source, char* target, size_t targetSize) {
    return BoundedCopy(source, target, targetSize);
}

bool TImgCtx::CopyWStr(const char16_t* source, char16_t* target, size_t targetSize) {
    return BoundedCopy(source, target, targetSize);
}

std::optional<ImgType> TImgCtx::TypeOf(const QString& path) const {
    // The dot must come after the last separator of either kind. "C:/a.b/file" gives none, while
    // "photo.JPG" lowers to ".jpg" and maps to Jpeg.
    const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const qsizetype dot = path.lastIndexOf('.');
    if (dot < 0 || dot < slash) return std::nullopt;
    const QString ext = path.mid(dot).toLower();
    const qsizetype i = ImgExts.indexOf(ext);
    if (i < 0) return std::nullopt;
    return ImgTypes[size_t(i)];
}

void TImgCtx::DrawImg(DeviceContext& target, const TDibImg* picture, TRect* rect, bool centre, int16_t mode,
                      bool stretch, bool fillMargins, char mirror) {
    OrbImgUt::DrawImg(target, picture, rect, centre, mode, stretch, fillMargins, mirror);
}

LoadJob TImgCtx::MakeJob(const QString& path, ImgType type, int32_t maxW, int32_t maxH) const {
    // The flags are copied at this call, so later changes to the context do not reach a job
    // already made.
    LoadJob job;
    job.path = path;
    job.type = type;
    job.maxW = maxW;
    job.maxH = maxH;
    job.infoOnly = InfoOnly;
    job.skipMeta = SkipMeta;
    job.keepImgRes = KeepImgRes;
    job.keepXmp = KeepXmp;
    job.keepExif = KeepExif;
    job.keepComment = KeepComment;
    return job;
}

}  // namespace OrbImgUt
