// The real program whose X server goes away while its show starts: at a spread of short delays
// after the program starts and after the show's window appears, while a photo decodes in its
// child process (running, or stopped), and once the first page is on the screen. Every time it
// ends the same way: Qt's words for the broken connection, 1, no crash and nothing for the
// sanitizers to report, and no process of it left behind. Before Qt is up, the end is that of a
// display that does not open, as without a server.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "tests/app/camera_jp2.h"
#include "tests/app/program_group.h"
#include "tests/support/proc_stat.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/camera_album.h"
// The album and settings first: the X headers of real_program.h would spoil Qt's.
#include "tests/app/show_in_order.h"
#include "tests/app/real_program.h"

namespace {

enum class Moment {
    Started,        // the program is started
    WindowAppears,  // the show's full-screen window is mapped
    ChildDecodes,   // a decoding child process is there
    ChildStopped,   // that child, stopped
    PageShown,      // the first page is on the screen
};

struct LossCase {
    std::string name;
    Moment moment;
    int afterMs;  // a varied moment after it: the end is under test, never how long anything took
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

bool WithChild(Moment m) { return m == Moment::ChildDecodes || m == Moment::ChildStopped; }

class LostDisplay : public RealProgram, public ::testing::WithParamInterface<LossCase> {
protected:
    // The demo album with its music; for the moments of a decoding child, a page of small photos
    // around a JPEG-2000 one.
    void ChooseAlbum() override {
        if (!WithChild(GetParam().moment)) return RealProgram::ChooseAlbum();
        QString why;
        const QString jp2 = CameraJp2(why);
        ASSERT_FALSE(jp2.isEmpty()) << why.toStdString();
        const QString folder = dir.path() + "/album/";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(jp2, folder + "big.jp2"));
        ASSERT_TRUE(demo::PaintPicture(0, QSize(160, 120)).save(folder + "small.jpg", "JPG"));
        albumfile::AlbumDesc desc;
        desc.picDir = folder.toUtf8();
        albumfile::PageDesc page;
        for (int s = 0; s < camalbum::kPerPage; ++s)
            page.filledSlots.push_back({.slot = s, .photo = s == 4 ? "big.jp2" : "small.jpg"});
        desc.pages = {page};
        albumfile::WrittenFile file;
        album = folder + "album.tvb";
        ASSERT_TRUE(albumfile::BuildAlbum(desc, file, why) && albumfile::WriteFile(album, file.bytes, why))
            << why.toStdString();
        ShowInOrder(album);
    }

    // A decoding child of the program's; 0 when there is none.
    pid_t DecodingChild() const {
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const pid_t p = pid_t(entry.toInt());
            if (p <= 0 || p == pid || getpgid(p) != pid) continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(p));
            // tavross-image-load, cut to the fifteen characters a name keeps.
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("tavross-image-l")) return p;
        }
        return 0;
    }

    bool Ended() const { return program.state() == QProcess::NotRunning; }

    // Waits for the case's moment; false when the program ended first.
    bool ReachMoment(Moment m) {
        switch (m) {
        case Moment::Started:
            return true;
        case Moment::WindowAppears:
            return WaitFor([&] { return Show() != 0 || Ended(); }, kHangGuardMs) && !Ended();
        case Moment::ChildDecodes:
        case Moment::ChildStopped: {
            pid_t child = 0;
            if (!WaitFor([&] { return (child = DecodingChild()) != 0 || Ended(); }, kHangGuardMs) || !child) return false;
            if (m == Moment::ChildDecodes) return true;
            if (kill(child, SIGSTOP) != 0) return false;
            return WaitFor([&] {
                const std::optional<ProcStat> s = ReadProcStat(child);
                return !s || s->State() == 'T';
            }, kHangGuardMs);
        }
        case Moment::PageShown:
            return WaitFor([&] { return x->PagePainted() || Ended(); }, kHangGuardMs) && !Ended();
        }
        return false;
    }
};

TEST_P(LostDisplay, EndsWithQtsWordsAndNothingLeft) {
    const LossCase& c = GetParam();
    Start({"/s"}, {}, true);
    ASSERT_TRUE(ReachMoment(c.moment)) << "the moment never came: " << program.readAllStandardError().toStdString();
    if (c.afterMs > 0) QThread::msleep(unsigned(c.afterMs));
    ASSERT_FALSE(Ended()) << program.readAllStandardError().toStdString();
    const std::string display = x->name;
    x->End();

    ASSERT_TRUE(program.waitForFinished(kHangGuardMs)) << "still running " << kHangGuardMs << " ms after its X server went";
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "died of a signal:\n" << err;
    EXPECT_EQ(program.exitCode(), 1) << err;
    const bool broke = err.find("The X11 connection broke") != std::string::npos;
    const bool neverOpened = err.find("tavross: cannot open the X display \"" + display + "\"\n") != std::string::npos;
    EXPECT_TRUE(broke || (c.moment == Moment::Started && neverOpened)) << err;
    for (const char* report : {"Sanitizer", "runtime error"}) EXPECT_EQ(err.find(report), std::string::npos) << err;
    EXPECT_TRUE(WaitFor([&] { return LiveInGroup(pid) == 0; }, 5000)) << "a process it started is still there";
}

std::vector<LossCase> LossCases() {
    std::vector<LossCase> cases;
    for (const int ms : {0, 100, 250, 500, 800})
        cases.push_back({"Started" + std::to_string(ms) + "ms", Moment::Started, ms});
    for (const int ms : {0, 10, 25, 50, 80, 120, 150, 300})
        cases.push_back({"WindowAppeared" + std::to_string(ms) + "ms", Moment::WindowAppears, ms});
    cases.push_back({"ChildDecoding", Moment::ChildDecodes, 0});
    cases.push_back({"ChildStopped", Moment::ChildStopped, 0});
    cases.push_back({"PageShown", Moment::PageShown, 0});
    cases.push_back({"PageShown200ms", Moment::PageShown, 200});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ShowStart, LostDisplay, ::testing::ValuesIn(LossCases()),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

}  // namespace
