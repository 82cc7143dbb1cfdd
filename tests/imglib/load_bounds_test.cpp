// What bounds a load, in every format: on photos of a camera's size (6000 x 4000) a stop ends it
// wherever it comes, with no picture, and a size-only job reads the header and little more; a source
// that runs short ends it as the format's reader says, never in a loop.
//
// The photos are made once with the library's own writers (or by hand where a layout needs it) and
// kept in the test cache between runs; each is made by one process at a time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/child_load.h"
#include "imglib/img_save.h"
#include "imglib/load_img.h"
#include "tests/imglib/jp2_test_files.h"
#include "tests/imglib/reader_test_util.h"
#include "tests/support/proc_stat.h"
#include "tools/lib/grainy_photo.h"

using namespace OrbImgUt;
using readertest::Children;
using readertest::HandTiff;
using readertest::kHangGuard;
using readertest::RunGuarded;

namespace {

constexpr int kW = 6000, kH = 4000;
// A size-only read may ask for this much of a photo of tens of megabytes.
constexpr uint64_t kInfoBytes = 128 * 1024;
// After its stop a load may still ask for this much: what one read under way asks for.
constexpr uint64_t kAfterStopBytes = 2 * 1024 * 1024;

// ---- The photos.

const TDibImg& Photo() {
    static const std::unique_ptr<TDibImg> photo = grainy::Photo(kW, kH);
    return *photo;
}

std::vector<uint8_t> Saved(const TDibImg& pic, ImgType type) {
    std::vector<uint8_t> out = grainy::Saved(pic, type);
    EXPECT_FALSE(out.empty()) << "the writer failed";
    return out;
}

// Raw grey (P5) or bitmap (P4) PNM of the picture's green.
std::vector<uint8_t> HandPnm(const TDibImg& pic, bool bitmap) {
    const int w = pic.Width(), h = pic.Height();
    const std::string header =
        std::string(bitmap ? "P4\n" : "P5\n") + std::to_string(w) + " " + std::to_string(h) + (bitmap ? "\n" : "\n255\n");
    std::vector<uint8_t> out(header.begin(), header.end());
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = pic.TopRow(y);
        if (!bitmap) {
            for (int x = 0; x < w; ++x) out.push_back(p[size_t(x) * 3 + 1]);
            continue;
        }
        for (int x = 0; x < w; x += 8) {
            uint8_t bits = 0;
            for (int b = 0; b < 8 && x + b < w; ++b)
                if (p[size_t(x + b) * 3 + 1] < 128) bits |= uint8_t(0x80 >> b);
            out.push_back(bits);
        }
    }
    return out;
}

std::vector<uint8_t> Jp2Of(const TDibImg& pic);

// The code stream of the picture's JP2 file: the data of its "jp2c" box.
std::vector<uint8_t> BareCodeStream(const TDibImg& pic) {
    const std::vector<uint8_t> jp2 = Jp2Of(pic);
    size_t at = 0;
    while (at + 8 <= jp2.size()) {
        const uint32_t length = uint32_t(jp2[at]) << 24 | uint32_t(jp2[at + 1]) << 16 | uint32_t(jp2[at + 2]) << 8 | jp2[at + 3];
        if (std::equal(jp2.begin() + long(at) + 4, jp2.begin() + long(at) + 8, "jp2c"))
            return std::vector<uint8_t>(jp2.begin() + long(at) + 8, length ? jp2.begin() + long(at + length) : jp2.end());
        if (length < 8) break;
        at += length;
    }
    ADD_FAILURE() << "no code stream in the JP2 file";
    return {};
}

using Maker = std::vector<uint8_t> (*)(const TDibImg& pic);

// How a format's reader ends on a source that returns fewer bytes than asked: the picture with what
// never arrived left black, or a failure with a reason.
enum class OnShortSource { ZeroFilled, Fails };

struct Format {
    const char* name;
    ImgType type;
    const char* file;  // the cached photo, which rows may share
    Maker make;
    OnShortSource onShort;
    // A stoppable load of the photo decodes in a child process, which reads a file itself: the parent
    // reads the data only when it is in memory, copying it for the child.
    bool inChild = false;
};

constexpr auto kZeros = OnShortSource::ZeroFilled;
constexpr auto kFails = OnShortSource::Fails;

const Format kFormats[] = {
    {"jpeg", ImgType::Jpeg, "jpeg", [](const TDibImg& p) { return Saved(p, ImgType::Jpeg); }, kZeros},
    {"png", ImgType::Png, "png", [](const TDibImg& p) { return Saved(p, ImgType::Png); }, kFails},
    {"bmp", ImgType::Bmp, "bmp", [](const TDibImg& p) { return Saved(p, ImgType::Bmp); }, kZeros},
    {"tiff_strips", ImgType::Tiff, "tiff_strips", [](const TDibImg& p) { return Saved(p, ImgType::Tiff); }, kFails},
    {"tiff_one_strip", ImgType::Tiff, "tiff_one_strip", [](const TDibImg& p) { return HandTiff(p, 0); }, kFails},
    {"tiff_tiles", ImgType::Tiff, "tiff_tiles", [](const TDibImg& p) { return HandTiff(p, p.Width() > 1000 ? 512 : 64); }, kFails},
    {"dng", ImgType::Dng, "dng", [](const TDibImg& p) { return Saved(p, ImgType::Dng); }, kFails},
    {"psd", ImgType::Psd, "psd", [](const TDibImg& p) { return Saved(p, ImgType::Psd); }, kZeros},
    {"jp2", ImgType::Jp2, "jp2", [](const TDibImg& p) { return Saved(p, ImgType::Jp2); }, kZeros, true},
    {"j2k", ImgType::Jp2, "j2k", BareCodeStream, kZeros, true},
    {"jpc", ImgType::Jpc, "j2k", BareCodeStream, kZeros, true},
    {"ppm", ImgType::Ppm, "ppm", [](const TDibImg& p) { return Saved(p, ImgType::Ppm); }, kZeros},
    {"pgm", ImgType::Ppm, "pgm", [](const TDibImg& p) { return HandPnm(p, false); }, kZeros},
    {"pbm", ImgType::Ppm, "pbm", [](const TDibImg& p) { return HandPnm(p, true); }, kZeros},
    {"sun", ImgType::Ras, "sun", [](const TDibImg& p) { return Saved(p, ImgType::Ras); }, kZeros},
    {"tga", ImgType::Tga, "tga", [](const TDibImg& p) { return Saved(p, ImgType::Tga); }, kFails},
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

const Format& FormatNamed(const std::string& name) {
    return *std::find_if(std::begin(kFormats), std::end(kFormats), [&](const Format& f) { return f.name == name; });
}

// The cached photo of a format, made first when it is not there yet.
QString PhotoFile(const Format& f) {
    const QString dir = QStringLiteral(TAVROSS_TEST_CACHE "/photos-6000x4000-1");
    QDir().mkpath(dir);
    const QString path = dir + "/" + f.file;
    // One process makes it while the others wait, then find it there.
    const int lock = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    if (!QFileInfo::exists(path)) {
        const std::vector<uint8_t> bytes = f.make(Photo());
        QFile out(path + ".part");
        if (!bytes.empty() && out.open(QIODevice::WriteOnly) &&
            out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size())) {
            out.close();
            QFile::rename(out.fileName(), path);
        }
    }
    if (lock >= 0) ::close(lock);
    return path;
}


// The camera photo's JPEG-2000 file takes long to make: the bare code stream is cut from the one in
// the cache.
std::vector<uint8_t> Jp2Of(const TDibImg& pic) {
    if (&pic != &Photo()) return Saved(pic, ImgType::Jp2);
    static const std::vector<uint8_t> cached = [] {
        QFile f(PhotoFile(FormatNamed("jp2")));
        if (!f.open(QIODevice::ReadOnly)) return std::vector<uint8_t>{};
        const QByteArray all = f.readAll();
        return std::vector<uint8_t>(all.begin(), all.end());
    }();
    return cached.empty() ? Saved(pic, ImgType::Jp2) : cached;
}

struct Outcome {
    bool ok = false;
    std::string why;
    uint64_t asked = 0;
    std::unique_ptr<TDibImg> img = std::make_unique<TDibImg>();
};

enum class Source { File, Memory };

Outcome LoadFile(const Format& f, LoadJob job, const std::function<void(ByteReader&)>& prepare = {},
                 Source source = Source::File) {
    Outcome out;
    RunGuarded([&] {
        ByteReader in;
        QByteArray bytes;
        if (source == Source::Memory) {
            QFile file(PhotoFile(f));
            if (!file.open(QIODevice::ReadOnly)) return;
            bytes = file.readAll();
            in = ByteReader(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
        } else if (!in.OpenFile(PhotoFile(f), out.why)) {
            return;
        }
        job.type = f.type;
        if (prepare) prepare(in);
        out.ok = LoadFrom(in, job, *out.img, out.why);
        out.asked = in.Asked();
    });
    return out;
}

class EveryFormat : public ::testing::TestWithParam<Format> {};

std::string FormatName(const ::testing::TestParamInfo<Format>& i) { return i.param.name; }

// ---- Size-only reads.

TEST_P(EveryFormat, SizeOnlyReadsTheHeaderAndNoPixels) {
    const Format& f = GetParam();
    const uint64_t fileBytes = uint64_t(QFileInfo(PhotoFile(f)).size());
    ASSERT_GT(fileBytes, 20 * kInfoBytes) << "the photo is too small to show a bound";
    LoadJob job;
    job.infoOnly = true;
    const Outcome o = LoadFile(f, job);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_EQ(o.img->FileWidth, kW);
    EXPECT_EQ(o.img->FileHeight, kH);
    EXPECT_EQ(o.img->Width(), 1);
    EXPECT_EQ(o.img->Height(), 1);
    EXPECT_LE(o.asked, kInfoBytes) << "of " << fileBytes << " bytes";
    RecordProperty("asked", std::to_string(o.asked));
}

// ---- Stops.

// Where the stop comes: once a share of the file has been asked for (0: before the load starts), or,
// for a load that decodes in a child, at a moment of the child's.
enum class ChildMoment { None, Started, Decoding };
struct StopPoint {
    const char* name;
    double share;
    ChildMoment child = ChildMoment::None;
    Source source = Source::File;
};
constexpr StopPoint kStopsByShare[] = {{"at the start", 0}, {"in the middle", 0.5}, {"near the end", 0.95}};
constexpr StopPoint kStopsByChild[] = {{"at the start", 0},
                                       {"while its bytes are copied for the child", 0.5, ChildMoment::None, Source::Memory},
                                       {"once its child is there", 1, ChildMoment::Started},
                                       {"once its child decodes", 1, ChildMoment::Decoding}};

// False once the process has ended, waited for or not.
bool Runs(int pid) {
    const std::optional<ProcStat> s = ReadProcStat(pid_t(pid));
    return s && s->Alive();
}

// The child of a stopped load was ended by the kill, not by finishing its decode: its wait status says so.
void ExpectEndedByItsKill(int pid) {
    int status = 0;
    ASSERT_TRUE(KilledChildStatus(pid, status)) << "the child was not killed";
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// True once the child has read as many bytes as the photo holds, past its checks of the request: it
// reads the photo through its descriptor, and next to nothing else, so it decodes.
bool ReadsThePhoto(int pid, const QString& photo) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar: ")) return line.mid(7).toLongLong() >= QFileInfo(photo).size();
    return false;
}

// Waits until the child reads the photo; false when it ended first, or never does.
bool WaitUntilItReads(int pid, const QString& photo) {
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    while (!ReadsThePhoto(pid, photo)) {
        if (!Runs(pid) || std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_P(EveryFormat, AStoppedLoadEndsWithNoPicture) {
    const Format& f = GetParam();
    const QString photo = PhotoFile(f);
    const uint64_t fileBytes = uint64_t(QFileInfo(photo).size());
    for (const StopPoint& at : f.inChild ? std::span<const StopPoint>(kStopsByChild) : std::span<const StopPoint>(kStopsByShare)) {
        SCOPED_TRACE(at.name);
        std::atomic<bool> stop{at.share == 0};
        uint64_t askedAtStop = 0;
        int children = 0;
        int child = 0;
        bool decoding = false;
        LoadJob job;
        job.stop = &stop;
        const Outcome o = LoadFile(f, job, [&](ByteReader& in) {
            in.WatchReads([&](uint64_t asked) {
                if (stop || at.child != ChildMoment::None || asked < uint64_t(at.share * double(fileBytes))) return;
                askedAtStop = asked;
                stop = true;
            });
            in.WatchChild([&](int pid) {
                ++children;
                child = pid;
                if (at.child == ChildMoment::Decoding) decoding = WaitUntilItReads(pid, photo);
                askedAtStop = in.Asked();
                stop = true;
            });
        }, at.source);
        ASSERT_TRUE(stop) << "the load ended after asking for " << o.asked << " of " << fileBytes << " bytes";
        EXPECT_EQ(children, at.child == ChildMoment::None ? 0 : 1);
        if (at.child == ChildMoment::Decoding) EXPECT_TRUE(decoding) << "the child never read the photo";
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.why, kLoadStopped);
        EXPECT_FALSE(o.img->HasPixels());
        EXPECT_LE(o.asked - askedAtStop, kAfterStopBytes);
        RecordProperty(std::string("asked after the stop ") + at.name, std::to_string(o.asked - askedAtStop));
        ASSERT_TRUE(WaitForKilledLoads(kHangGuard)) << "the child is still there";
        EXPECT_EQ(Children(), std::vector<int>{});
        if (child != 0) ExpectEndedByItsKill(child);
    }
}

// ---- Sources that run short.

// A file that shrinks after it was opened: its reader still counts on the old size, and reads past
// the new end come back short, as from a failing disk.
TEST_P(EveryFormat, ASourceThatRunsShortEndsAsTheReaderSays) {
    const Format& f = GetParam();
    TDibImg pic;
    ASSERT_TRUE(pic.CreateDib(300, 200, 0, 0));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            uint8_t* p = pic.TopRow(y) + x * 3;
            p[0] = uint8_t(x), p[1] = uint8_t(x + y), p[2] = uint8_t(y);
        }
    const std::vector<uint8_t> bytes = f.make(pic);
    QTemporaryDir dir;
    QFile file(dir.path() + "/photo");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    file.close();

    Outcome o;
    LoadJob job;
    job.type = f.type;
    RunGuarded([&] {
        ByteReader in;
        if (!in.OpenFile(file.fileName(), o.why)) return;
        file.resize(qint64(bytes.size() * 4 / 10));
        o.ok = LoadFrom(in, job, *o.img, o.why);
        o.asked = in.Asked();
    });
    // Each byte asked for about once, and the decoders' own buffers: nothing reads on and on.
    EXPECT_LE(o.asked, 3 * bytes.size() + 256 * 1024);
    if (f.onShort == kZeros) {
        ASSERT_TRUE(o.ok) << o.why;
        EXPECT_EQ(o.img->Width(), 300);
        EXPECT_EQ(o.img->Height(), 200);
    } else {
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(o.why.empty());
        EXPECT_NE(o.why, kLoadStopped);
    }
}

INSTANTIATE_TEST_SUITE_P(Photos, EveryFormat, ::testing::ValuesIn(kFormats), FormatName);

// ---- JPEG-2000 in a child process.

// A load of a camera's JPEG-2000 photo decodes in a child within the child's memory limit, and gives
// the picture that the decode in this process gives, whether the load can be stopped or not, and
// whether the child reads the file itself or gets the bytes from memory.
TEST(Jp2InAChild, GivesThePictureADecodeHereGives) {
    const Format& f = FormatNamed("jp2");
    LoadJob job;
    job.maxW = 1500;
    job.maxH = 1000;
    QFile file(PhotoFile(f));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    Outcome here;
    here.ok = readertest::DecodeJp2Here({bytes.begin(), bytes.end()}, job, *here.img, here.why);
    ASSERT_TRUE(here.ok) << here.why;
    const std::atomic<bool> never{false};
    for (const Source source : {Source::File, Source::Memory}) {
        for (const bool stoppable : {false, true}) {
            job.stop = stoppable ? &never : nullptr;
            SCOPED_TRACE(source == Source::File ? "from the file" : "from memory");
            SCOPED_TRACE(stoppable ? "stoppable" : "not stoppable");
            int children = 0;
            const Outcome child = LoadFile(f, job, [&children](ByteReader& in) { in.WatchChild([&children](int) { ++children; }); }, source);
            EXPECT_EQ(children, 1);
            ASSERT_TRUE(child.ok) << child.why;
            ASSERT_EQ(child.img->Width(), 1500);
            ASSERT_EQ(child.img->Height(), 1000);
            EXPECT_EQ(child.img->FileWidth, kW);
            EXPECT_EQ(child.img->FileHeight, kH);
            ASSERT_EQ(child.img->ImageBytes(), here.img->ImageBytes());
            EXPECT_EQ(0, std::memcmp(child.img->Pixels(), here.img->Pixels(), here.img->ImageBytes()));
            // The file's data goes to the child without passing through this process.
            if (source == Source::File) EXPECT_LE(child.asked, kInfoBytes);
        }
    }
}

// At full size a camera's photo needs the most of the decoder's memory: it still decodes within the
// child's limit.
TEST(Jp2InAChild, ACameraPhotoDecodesWholeWithinTheChildsLimit) {
    const Outcome o = LoadFile(FormatNamed("jp2"), LoadJob{});
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_EQ(o.img->Width(), kW);
    EXPECT_EQ(o.img->Height(), kH);
}

// The decode itself, which no read interrupts, ends with its child when the stop comes.
TEST(Jp2InAChild, AStopWhileItDecodesKillsIt) {
    const Format& f = FormatNamed("jp2");
    std::atomic<bool> stop{false};
    LoadJob job;
    job.type = f.type;
    job.stop = &stop;
    Outcome o;
    const QString path = PhotoFile(f);
    std::promise<int> started;
    auto done = std::async(std::launch::async, [&] {
        ByteReader in;
        in.WatchChild([&started](int pid) { started.set_value(pid); });
        if (in.OpenFile(path, o.why)) o.ok = LoadFrom(in, job, *o.img, o.why);
    });
    std::future<int> child = started.get_future();
    ASSERT_EQ(child.wait_for(kHangGuard), std::future_status::ready) << "no child decoded the picture";
    const int decoder = child.get();
    ASSERT_TRUE(WaitUntilItReads(decoder, path)) << "the child never read the photo";
    stop = true;
    WakeStoppedLoads();
    ASSERT_EQ(done.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.why, kLoadStopped);
    EXPECT_FALSE(o.img->HasPixels());
    // Killed, it has ended and been waited for once the wait for killed loads returns: no longer listed.
    ASSERT_TRUE(WaitForKilledLoads(kHangGuard)) << "the child is still there";
    EXPECT_NE(kill(decoder, 0), 0) << "the child is still listed";
    EXPECT_EQ(Children(), std::vector<int>{});
    ExpectEndedByItsKill(decoder);
}

}  // namespace
