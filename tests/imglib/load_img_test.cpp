#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/byte_reader.h"
#include "imglib/jpeg_writer.h"
#include "imglib/load_img.h"
#include "platform/config_store.h"

using namespace OrbImgUt;

namespace {

TEST(ReduceToFit, Table) {
    const struct {
        int64_t w, h;
        int32_t mw, mh;
        int32_t ew, eh;
        bool reduced;
    } cases[] = {
        {4000, 3000, 800, 600, 800, 600, true},
        {4000, 2000, 800, 600, 800, 400, true},
        {3000, 4000, 800, 600, 450, 600, true},
        {1000, 500, 800, 600, 1000, 500, false},   // only the width exceeds
        {500, 1000, 800, 600, 500, 1000, false},   // only the height exceeds
        {800, 600, 800, 600, 800, 600, false},     // exactly the box
        {4000, 3000, 0, 600, 4000, 3000, false},   // no limit
        {4000, 3000, 800, 0, 4000, 3000, false},
        {1001, 10, 500, 5, 500, 5, true},
        {30000, 2, 1, 1, 1, 1, true},              // the short side would round to 0
        {2, 30000, 1, 1, 1, 1, true},
    };
    for (const auto& c : cases) {
        const ReducedSize r = ReduceToFit(c.w, c.h, c.mw, c.mh);
        EXPECT_EQ(r.w, c.ew) << c.w << "x" << c.h << " in " << c.mw << "x" << c.mh;
        EXPECT_EQ(r.h, c.eh) << c.w << "x" << c.h << " in " << c.mw << "x" << c.mh;
        EXPECT_EQ(r.reduced, c.reduced);
    }
}

// A source whose pixels carry their own coordinates: blue and green hold x + 1, red holds y + 1,
// so a pixel never written (left zero) cannot pass for a sampled one.
std::vector<uint8_t> CoordRow(int w, int y) {
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[size_t(x) * 3 + 0] = uint8_t((x + 1) & 0xFF);
        row[size_t(x) * 3 + 1] = uint8_t((x + 1) >> 8);
        row[size_t(x) * 3 + 2] = uint8_t(y + 1);
    }
    return row;
}
int SourceX(const uint8_t* px) { return (px[0] | px[1] << 8) - 1; }
int SourceY(const uint8_t* px) { return px[2] - 1; }

// Delivers every source row in file order, as a streaming loader does, and returns which source
// column and row landed in each output pixel (top row first).
struct Sampled {
    std::vector<int> cols;  // of the top output row
    std::vector<int> rows;  // of the first output column, top to bottom
};
Sampled SampleThrough(int w, int h, int nw, int nh, RowOrder order) {
    const ReduceSampler s(w, h, nw, nh);
    TDibImg img;
    EXPECT_TRUE(img.CreateDib(s.OutW(), s.OutH(), 0, 0));
    for (int r = 0; r < h; ++r) {
        // A bottom-first source delivers the picture's bottom row first; y counts from the top.
        const int y = order == RowOrder::TopFirst ? r : h - 1 - r;
        const int k = s.OutRowOf(r);
        if (k >= 0) s.PutRow(img, k, order, CoordRow(w, y).data(), PixelFormat::Bgr24);
    }
    Sampled out;
    for (int j = 0; j < s.OutW(); ++j) out.cols.push_back(SourceX(img.TopRow(0) + j * 3));
    for (int y = 0; y < s.OutH(); ++y) out.rows.push_back(SourceY(img.TopRow(y)));
    for (int y = 0; y < s.OutH(); ++y)
        for (int j = 0; j < s.OutW(); ++j) {
            EXPECT_EQ(SourceX(img.TopRow(y) + j * 3), out.cols[size_t(j)]) << "column " << j << " row " << y;
            EXPECT_EQ(SourceY(img.TopRow(y) + j * 3), out.rows[size_t(y)]) << "column " << j << " row " << y;
        }
    return out;
}

TEST(ReduceSampler, UsesTheRoundedStepMarks) {
    // 1001 columns into 500: step 2.002, the mark after n used columns is trunc(2.002 n + 0.5).
    const Sampled s = SampleThrough(1001, 10, 500, 5, RowOrder::TopFirst);
    ASSERT_EQ(s.cols.size(), 500u);
    EXPECT_EQ(std::vector<int>(s.cols.begin(), s.cols.begin() + 6), (std::vector<int>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(s.cols[249], 498);   // trunc(2.002 x 249 + 0.5) = trunc(498.998)
    EXPECT_EQ(s.cols[250], 501);   // 2.002 x 250 + 0.5 = 501 exactly
    EXPECT_EQ(s.cols[499], 999);   // the last output column stays inside the source
    EXPECT_EQ(s.rows, (std::vector<int>{0, 2, 4, 6, 8}));

    const Sampled bottomUp = SampleThrough(1001, 10, 500, 5, RowOrder::BottomFirst);
    EXPECT_EQ(bottomUp.cols, s.cols);
    // Rows 0, 2, ... 8 counted from the bottom are rows 9, 7, ... 1 from the top.
    EXPECT_EQ(bottomUp.rows, (std::vector<int>{1, 3, 5, 7, 9}));
}

TEST(ReduceSampler, IdentityWithoutReduction) {
    const Sampled s = SampleThrough(7, 3, 7, 3, RowOrder::TopFirst);
    EXPECT_EQ(s.cols, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(s.rows, (std::vector<int>{0, 1, 2}));
}

TEST(ReduceSampler, EveryOutputOfAHugeSourceIsWrittenOnce) {
    // Accumulating the step in single precision drifts by whole columns at these sizes; the sampler
    // must still visit each output exactly once, evenly, and never past the source.
    const int sizes[][2] = {{30000, 29999}, {30000, 20001}, {29999, 19999}, {25000, 16001},
                            {30000, 17},    {30000, 1},     {20000, 10097}, {20000, 11164}};
    for (const auto& sz : sizes) {
        const int src = sz[0], out = sz[1];
        const ReduceSampler s(src, src, out, out);
        const double step = double(src) / out;
        EXPECT_EQ(s.SourceCol(0), 0);
        EXPECT_LE(s.SourceCol(out - 1), src - 1);
        int used = 0;
        for (int j = 0; j < out; ++j) {
            if (j > 0) {
                const int d = s.SourceCol(j) - s.SourceCol(j - 1);
                EXPECT_TRUE(d == int(step) || d == int(step) + 1) << src << "->" << out << " at " << j;
            }
            EXPECT_EQ(s.SourceRow(j), s.SourceCol(j));
        }
        for (int r = 0; r < src; ++r) {
            const int k = s.OutRowOf(r);
            if (k < 0) continue;
            EXPECT_EQ(k, used) << src << "->" << out << " row " << r;
            ++used;
        }
        EXPECT_EQ(used, out) << src << "->" << out;
    }
    // And through real pixels: one 30000-pixel row into 29999 columns.
    const Sampled wide = SampleThrough(30000, 1, 29999, 1, RowOrder::TopFirst);
    for (size_t j = 1; j < wide.cols.size(); ++j) ASSERT_GT(wide.cols[j], wide.cols[j - 1]);
    EXPECT_EQ(wide.cols.back(), 29999);
}

TEST(ReduceSampler, ConvertsLayoutsAndAlpha) {
    const ReduceSampler s(2, 1, 2, 1);
    const struct {
        PixelFormat fmt;
        std::vector<uint8_t> src;
        std::vector<uint8_t> bgr;
        std::vector<uint8_t> alpha;
    } cases[] = {
        {PixelFormat::Bgr24, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {255, 255}},
        {PixelFormat::Bgrx32, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 4, 5, 6}, {255, 255}},
        {PixelFormat::Bgra32, {1, 2, 3, 7, 4, 5, 6, 8}, {1, 2, 3, 4, 5, 6}, {7, 8}},
        {PixelFormat::Rgb24, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}, {255, 255}},
        {PixelFormat::Rgba32, {1, 2, 3, 7, 4, 5, 6, 8}, {3, 2, 1, 6, 5, 4}, {7, 8}},
        {PixelFormat::Gray8, {10, 20}, {10, 10, 10, 20, 20, 20}, {255, 255}},
        {PixelFormat::GrayAlpha16, {10, 1, 20, 2}, {10, 10, 10, 20, 20, 20}, {1, 2}},
    };
    for (const auto& c : cases) {
        TDibImg img;
        ASSERT_TRUE(img.CreateDib(2, 1, 0, 0));
        ASSERT_TRUE(img.AllocAlpha());
        s.PutRow(img, 0, RowOrder::TopFirst, c.src.data(), c.fmt);
        EXPECT_EQ(std::vector<uint8_t>(img.Row(0), img.Row(0) + 6), c.bgr) << int(c.fmt);
        EXPECT_EQ(img.Alpha, c.alpha) << int(c.fmt);
    }
}

class LoadImgFiles : public ::testing::Test {
protected:
    LoadImgFiles() : store(platform::ConfigPaths::InFolder(dir.path())), ctx(store, "Orbanel\\Tavro", QString()) {}
    QString Write(const QString& name, const std::vector<uint8_t>& bytes) {
        QFile f(dir.path() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return f.fileName();
    }
    QTemporaryDir dir;
    platform::ConfigStore store;
    TImgCtx ctx;
};

TEST_F(LoadImgFiles, DispatchesByExtensionAndReportsFailures) {
    const std::vector<uint8_t> jpeg = jpegwrite::Write({.width = 40, .height = 30});
    std::unique_ptr<TDibImg> slot;
    std::string why;
    for (const char* name : {"a.jpg", "b.JPEG", "c.Jpg"}) {
        ASSERT_TRUE(ctx.LoadImg(slot, Write(name, jpeg), 0, 0, false, why)) << name << ": " << why;
        EXPECT_EQ(slot->Width(), 40);
        EXPECT_EQ(slot->Height(), 30);
    }
    EXPECT_EQ(ctx.CurImg, nullptr);  // no pointer to the finished image is left behind

    // A missing file leaves the slot empty; whatever it held is gone.
    EXPECT_FALSE(ctx.LoadImg(slot, dir.path() + "/missing.jpg", 0, 0, false, why));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(why, "file not found");

    // A name that is not an image goes to the video path, which cannot read text.
    EXPECT_FALSE(ctx.LoadImg(slot, Write("clip", {'n', 'o', ' ', 'v', 'i', 'd', 'e', 'o'}), 0, 0, false, why));
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(why.empty());

    // A folder named like a picture exists but is no file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    EXPECT_FALSE(ctx.LoadImg(slot, dir.path() + "/folder.jpg", 0, 0, false, why));
    EXPECT_EQ(why, "not a regular file");
}

TEST_F(LoadImgFiles, MaximumReachesTheLoaderAndInfoOnlyStopsEarly) {
    const QString path = Write("big.jpg", jpegwrite::Write({.width = 400, .height = 300}));
    std::unique_ptr<TDibImg> slot;
    ASSERT_TRUE(ctx.LoadImg(slot, path, 80, 60));
    EXPECT_EQ(slot->Width(), 100);
    EXPECT_EQ(slot->FileWidth, 400);
    ASSERT_TRUE(ctx.LoadImg(slot, path, 0, 0, true));
    EXPECT_TRUE(ctx.InfoOnly);
    EXPECT_EQ(slot->Width(), 1);
    ASSERT_TRUE(ctx.LoadImg(slot, path, 0, 0));
    EXPECT_FALSE(ctx.InfoOnly);
    EXPECT_EQ(slot->Width(), 400);
}

// A load told to stop is false with the reason callers recognise and leaves no picture, even when
// its loader got to the end: nobody wants the picture any more.
TEST_F(LoadImgFiles, AStoppedLoadLeavesNoPicture) {
    const std::vector<uint8_t> jpeg = jpegwrite::Write({.width = 40, .height = 30});
    const QString path = Write("a.jpg", jpeg);
    std::atomic<bool> stop{false};
    LoadJob job = ctx.MakeJob(path, ImgType::Jpeg, 0, 0);
    job.stop = &stop;
    for (const bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "stopped once everything was read" : "stopped before the start");
        stop = !atTheEnd;
        ByteReader in(jpeg);
        in.WatchReads([&](uint64_t asked) {
            if (atTheEnd && asked >= jpeg.size()) stop = true;
        });
        TDibImg img;
        std::string why;
        EXPECT_FALSE(LoadFrom(in, job, img, why));
        EXPECT_EQ(why, kLoadStopped);
        EXPECT_TRUE(LoadStopped(why));
        EXPECT_FALSE(img.HasPixels());
    }

    stop = true;
    PreparedLoad load = ctx.PrepareLoad(path, 0, 0);
    load.job.stop = &stop;
    std::unique_ptr<TDibImg> slot;
    std::string why;
    EXPECT_FALSE(load.Run(slot, why));
    EXPECT_EQ(why, kLoadStopped);
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
