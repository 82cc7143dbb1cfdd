#include <QFile>
#include <QTemporaryDir>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "platform/config_store.h"
#include "platform/media_init.h"
#include "platform/video_poster.h"

namespace {

constexpr int kW = 64, kH = 48, kFps = 10;

// Grey level of frame n's top half; the bottom half stays black.
int Level(int n) { return 20 + 12 * n; }

// Runs a launch line whose sink is named "sink" into `path`, feeding `frames` frames through an
// appsrc named "src" when there is one; true once the file is complete.
bool Encode(const char* launch, const QString& path, int frames) {
    GError* err = nullptr;
    GstElement* pipe = gst_parse_launch(launch, &err);
    if (err) {
        ADD_FAILURE() << err->message;
        g_error_free(err);
        if (pipe) gst_object_unref(pipe);
        return false;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipe), "sink");
    g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipe, GST_STATE_PLAYING);
    if (GstElement* src = gst_bin_get_by_name(GST_BIN(pipe), "src")) {
        for (int n = 0; n < frames; ++n) {
            GstBuffer* buf = gst_buffer_new_allocate(nullptr, kW * kH * 3, nullptr);
            GstMapInfo map;
            gst_buffer_map(buf, &map, GST_MAP_WRITE);
            std::memset(map.data, 0, map.size);
            std::memset(map.data, Level(n), size_t(kW * 3 * kH / 2));
            gst_buffer_unmap(buf, &map);
            GST_BUFFER_PTS(buf) = GstClockTime(n) * GST_SECOND / kFps;
            GST_BUFFER_DURATION(buf) = GST_SECOND / kFps;
            gst_app_src_push_buffer(GST_APP_SRC(src), buf);
        }
        gst_app_src_end_of_stream(GST_APP_SRC(src));
        gst_object_unref(src);
    }
    GstBus* bus = gst_element_get_bus(pipe);
    GstMessage* msg =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipe, GST_STATE_NULL);
    gst_object_unref(pipe);
    return ok;
}

class PosterFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(platform::InitMedia());
        dir = new QTemporaryDir;
        const char* video =
            "appsrc name=src format=time caps=video/x-raw,format=BGR,width=64,height=48,framerate=10/1 "
            "! videoconvert ! jpegenc quality=95 ! avimux ! filesink name=sink";
        ASSERT_TRUE(Encode(video, Path("two.avi"), 2 * kFps));
        ASSERT_TRUE(Encode(video, Path("one.avi"), kFps));
        ASSERT_TRUE(Encode("audiotestsrc num-buffers=20 ! wavenc ! filesink name=sink", Path("tone.wav"), 0));
        // JPEG-2000: a Motion JPEG-2000 clip, and a still picture in the JP2 format.
        const char* jpeg2000 =
            "appsrc name=src format=time caps=video/x-raw,format=BGR,width=64,height=48,framerate=10/1 "
            "! videoconvert ! openjpegenc ! ";
        ASSERT_TRUE(Encode((std::string(jpeg2000) + "mj2mux ! filesink name=sink").c_str(), Path("clip.mj2"), kFps));
        ASSERT_TRUE(Encode((std::string(jpeg2000) + "image/jp2 ! filesink name=sink").c_str(), Path("still.jpf"), 1));
        QFile garbage(Path("garbage.mov"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(5000, '\x17'));
    }
    static void TearDownTestSuite() { delete dir; }
    static QString Path(const char* name) { return dir->path() + "/" + name; }

    static QTemporaryDir* dir;
};
QTemporaryDir* PosterFrame::dir = nullptr;

bool NearGrey(const uint8_t* px, int level) {
    return std::abs(px[0] - level) <= 4 && std::abs(px[1] - level) <= 4 && std::abs(px[2] - level) <= 4;
}

TEST_F(PosterFrame, TakesTheFrameAtOneAndAHalfSeconds) {
    platform::VideoFrame f;
    std::string why;
    ASSERT_TRUE(platform::GrabPosterFrame(Path("two.avi"), f, why)) << why;
    ASSERT_EQ(f.width, kW);
    ASSERT_EQ(f.height, kH);
    ASSERT_EQ(f.bgr.size(), size_t(kW * kH * 3));
    EXPECT_TRUE(NearGrey(&f.bgr[size_t(kW * 3 * 2 + 30)], Level(15))) << int(f.bgr[size_t(kW * 3 * 2 + 30)]);
    EXPECT_TRUE(NearGrey(&f.bgr[size_t(kW * 3 * (kH - 2))], 0));
}

TEST_F(PosterFrame, ShortVideoGivesItsFirstFrame) {
    platform::VideoFrame f;
    std::string why;
    ASSERT_TRUE(platform::GrabPosterFrame(Path("one.avi"), f, why)) << why;
    EXPECT_TRUE(NearGrey(&f.bgr[size_t(kW * 3 * 2 + 30)], Level(0))) << int(f.bgr[size_t(kW * 3 * 2 + 30)]);
}

TEST_F(PosterFrame, FilesWithoutVideoFailWithAReason) {
    for (const char* name : {"tone.wav", "garbage.mov", "missing.avi"}) {
        platform::VideoFrame f;
        std::string why;
        EXPECT_FALSE(platform::GrabPosterFrame(Path(name), f, why)) << name;
        EXPECT_FALSE(why.empty()) << name;
        EXPECT_EQ(f.width, 0) << name;
        EXPECT_TRUE(f.bgr.empty()) << name;
    }
    platform::VideoFrame f;
    std::string why;
    platform::GrabPosterFrame(Path("tone.wav"), f, why);
    EXPECT_EQ(why, "file has no video stream");
}

TEST_F(PosterFrame, RefusesWhatIsNotARegularFileWithoutOpeningIt) {
    // Opening a FIFO with no writer would block for good.
    const QString fifo = Path("pipe.unknownext");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTemporaryDir storeDir;
    platform::ConfigStore store(platform::ConfigPaths::InFolder(storeDir.path()));
    OrbImgUt::TImgCtx ctx(store, "Orbanel\\Tavro", QString());
    for (const QString& path : {fifo, dir->path()}) {
        platform::VideoFrame f;
        std::string why;
        EXPECT_FALSE(platform::GrabPosterFrame(path, f, why));
        EXPECT_EQ(why, "not a regular file");
    }
    std::unique_ptr<OrbImgUt::TDibImg> img;
    std::string why;
    EXPECT_FALSE(ctx.LoadImg(img, fifo, 0, 0, false, why));
    EXPECT_EQ(why, "not a regular file");
}

// JPEG-2000 is decoded only in a child process of the image library: the media library is given no
// decoder for it, in whatever file it comes, and the grab says so.
TEST_F(PosterFrame, GivesJpeg2000NoDecoder) {
    ASSERT_TRUE(QFile::copy(Path("clip.mj2"), Path("clip-mj2.mov")));
    for (const char* name : {"clip.mj2", "clip-mj2.mov", "still.jpf"}) {
        SCOPED_TRACE(name);
        platform::VideoFrame f;
        std::string why;
        EXPECT_FALSE(platform::GrabPosterFrame(Path(name), f, why));
        EXPECT_EQ(why, platform::kJpeg2000Refused);
        EXPECT_TRUE(f.bgr.empty());
    }
}

// A grab told to stop gives up at once wherever it stands, with no frame: the stop test is asked
// before each of its waits, so "stop at the n-th ask" reaches each wait of a grab in turn.
struct StopAt {
    const char* name;
    int ask;  // 0: never
};

class PosterFrameStop : public PosterFrame, public ::testing::WithParamInterface<StopAt> {};

TEST_P(PosterFrameStop, GivesUpAtOnce) {
    const StopAt& c = GetParam();
    int asked = 0;
    platform::VideoFrame f;
    std::string why;
    // A limit no test waits for: a grab that ignored the stop would show as a hang.
    const bool ok = platform::GrabPosterFrame(Path("two.avi"), f, why, std::chrono::minutes(10),
                                              [&] { return ++asked >= c.ask && c.ask > 0; });
    if (c.ask == 0) {
        ASSERT_TRUE(ok) << why;
        EXPECT_EQ(f.width, kW);
        EXPECT_GE(asked, 5) << "a wait that never asks";
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(why, platform::kPosterStopped);
    EXPECT_EQ(asked, c.ask) << "went on after the stop";
    EXPECT_EQ(f.width, 0);
    EXPECT_TRUE(f.bgr.empty());
}

INSTANTIATE_TEST_SUITE_P(Moments, PosterFrameStop, ::testing::Values(
    StopAt{"Never", 0},
    StopAt{"BeforeOpening", 1},
    StopAt{"WhilePrerolling", 2},
    StopAt{"PullingTheFirstFrame", 3},
    StopAt{"WhileSeeking", 4},
    StopAt{"PullingTheFrameSought", 5}),
    [](const ::testing::TestParamInfo<StopAt>& info) { return std::string(info.param.name); });

// A video's load on a job that is told to stop gives up like an image's.
TEST_F(PosterFrame, LoadOfAVideoStopsWithItsJob) {
    QTemporaryDir storeDir;
    platform::ConfigStore store(platform::ConfigPaths::InFolder(storeDir.path()));
    OrbImgUt::TImgCtx ctx(store, "Orbanel\\Tavro", QString());
    for (const bool stop : {false, true}) {
        OrbImgUt::PreparedLoad load = ctx.PrepareLoad(Path("two.avi"), 0, 0);
        ASSERT_FALSE(load.type);
        const std::atomic<bool> flag{stop};
        load.job.stop = &flag;
        std::unique_ptr<OrbImgUt::TDibImg> img;
        std::string why;
        EXPECT_EQ(load.Run(img, why), !stop) << why;
        if (stop) EXPECT_EQ(why, platform::kPosterStopped);
    }
}

TEST_F(PosterFrame, LoadImgTakesOtherNamesAsVideos) {
    QTemporaryDir storeDir;
    platform::ConfigStore store(platform::ConfigPaths::InFolder(storeDir.path()));
    OrbImgUt::TImgCtx ctx(store, "Orbanel\\Tavro", QString());
    ASSERT_TRUE(QFile::copy(Path("two.avi"), Path("two")));
    for (const char* name : {"two.avi", "two"}) {
        std::unique_ptr<OrbImgUt::TDibImg> img;
        std::string why;
        ASSERT_TRUE(ctx.LoadImg(img, Path(name), 16, 16, false, why)) << name << ": " << why;
        EXPECT_EQ(img->Width(), kW);  // a poster frame is never reduced
        EXPECT_EQ(img->Height(), kH);
        EXPECT_EQ(img->FileWidth, kW);
        EXPECT_TRUE(NearGrey(img->TopRow(1) + 30, Level(15))) << name;
        EXPECT_TRUE(NearGrey(img->Row(1), 0)) << name;
    }
}

}  // namespace
