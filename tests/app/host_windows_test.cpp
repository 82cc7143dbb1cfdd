// Inside another program's window (the preview, or a screensaver's window) the real program opens
// no window of its own: on a page with a clip and a sound, with album videos and the music
// player's panel switched on, nothing of it is mapped outside the one window it puts in its host,
// and the preview plays no sound at all while the screensaver's music still plays.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <vector>

#include "core/TSaverSettings.h"
#include "platform/config_store.h"
#include "tests/app/program_run.h"
#include "tests/support/wait_for.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/demo_media.h"
#include "tests/app/hosted_program.h"
#include <X11/Xatom.h>

namespace {

constexpr int kHangGuardMs = 60000;
const QByteArray kVideoLeftOut = "Album videos are not played inside another program's window.";
const QByteArray kPanelLeftOut = "The music player's panel is not shown inside another program's window.";

// Play Audio, Loop, Show Audio Player and Play Album Videos on; the album's own audio, handed out
// with the photos.
albumfile::AVBytes EverythingOnAV() {
    albumfile::AVBytes av{};
    av[0] = av[1] = av[2] = av[3] = 1;
    av[5] = 'F';
    av[6] = 'P';
    return av;
}

// An album of one page whose photo has a clip and a sound, with music of the album's own.
bool MakeMediaAlbum(const QString& folder, QString& albumPath, QString& why) {
    const QString photos = folder + "/photos/", media = folder + "/media/";
    if (!QDir().mkpath(photos) || !demo::MakeDemoMedia(media, why)) return false;
    if (!demo::PaintPicture(0, QSize(160, 120)).save(photos + "p0.jpg", nullptr, 90)) {
        why = "cannot write " + photos + "p0.jpg";
        return false;
    }
    const demo::DemoMediaFiles files;
    albumfile::AlbumDesc d;
    d.photos = {"p0.jpg"};
    d.picDir = photos.toUtf8();
    d.audioDir = d.videoDir = media.toUtf8();
    d.albumAudio = files.tune.toUtf8();
    d.av = EverythingOnAV();
    albumfile::SlotDesc slot;
    slot.photo = "p0.jpg";
    slot.audio = files.waves.toUtf8();
    slot.video = files.clip.toUtf8();
    albumfile::PageDesc page;
    page.filledSlots = {slot};
    d.pages = {page};
    albumfile::WrittenFile file;
    albumPath = folder + "/Media.tvb";
    return albumfile::BuildAlbum(d, file, why) && albumfile::WriteFile(albumPath, file.bytes, why);
}

struct InsideCase {
    const char* name;
    QStringList args;     // "%1" stands for the host window's id in hexadecimal, "%2" in decimal
    bool viaEnvironment;  // the id goes in XSCREENSAVER_WINDOW
    bool preview;
    DisplayNamed display = DisplayNamed::InEnvironment;
};

void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.name; }

class InsideAnotherWindow : public ::testing::TestWithParam<InsideCase>, protected HostedProgram {
protected:
    void SetUp() override {
        // The screensaver's music must play.
        const char* display = OwnServer();
        if (!display) GTEST_SKIP() << "no X server of the test's own (Xvfb -displayfd)";
        ASSERT_TRUE(OpenHost(display));

        ASSERT_TRUE(dir.isValid());
        QString album, why;
        ASSERT_TRUE(MakeMediaAlbum(dir.path() + "/album", album, why)) << why.toStdString();
        const albumfile::AVBytes av = EverythingOnAV();
        ASSERT_TRUE(ForgetUserSettings());
        platform::ConfigStore store(platform::ConfigPaths::Default());
        ASSERT_TRUE(store.SetString(kSaverKey, "TavrFile", album) &&
                    store.SetBinary(kSaverKey, "TavAVCfg", QByteArray(reinterpret_cast<const char*>(av.data()), int(av.size()))))
            << store.LastError().toStdString();
    }
    QString Sound() const { return dir.path() + "/sound.raw"; }
    QByteArray Said() const {
        QFile f(dir.path() + "/stderr.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void Start(const InsideCase& c) {
        QProcessEnvironment env = Environment("filesink location=" + Sound(), c.viaEnvironment);
        const QStringList line = NamingDisplay(c.display, WithHostId(c.args), env);
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(dir.path() + "/stderr.txt");
        program.start(TAVROSS_EXE, line);
        ASSERT_TRUE(program.waitForStarted());
    }

    // The program's viewable top-level windows, known by the process id that Qt gives them.
    std::vector<Window> OwnTopLevels() {
        std::vector<Window> own;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) return own;
        const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                   &after, &data) == Success && data) {
                if (count == 1 && pid_t(*reinterpret_cast<const unsigned long*>(data)) == pid_t(program.processId()))
                    own.push_back(children[i]);
                XFree(data);
            }
        }
        if (children) XFree(children);
        return own;
    }

    unsigned HostChildren() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(dpy, host, &root, &parent, &children, &n);
        if (children) XFree(children);
        return n;
    }
};

TEST_P(InsideAnotherWindow, OpensNoWindowOfItsOwn) {
    const InsideCase& c = GetParam();
    Start(c);
    // The page with the clip has come once the show says that it leaves the clip out; a window
    // of the program's own ends the wait too.
    ASSERT_TRUE(WaitFor([&] { return Said().contains(kVideoLeftOut) || !OwnTopLevels().empty(); }, kHangGuardMs))
        << "the show never came to its page with a clip";
    EXPECT_TRUE(OwnTopLevels().empty()) << "a window of the program's own is shown outside its host";
    EXPECT_EQ(HostChildren(), 1u) << "the host holds other than the show's one window";
    XWindowAttributes a;
    EXPECT_TRUE(FirstChild(dpy, host) && XGetWindowAttributes(dpy, FirstChild(dpy, host), &a) && a.map_state == IsViewable);
    // The screensaver's music plays as the settings ask, without its panel.
    if (!c.preview)
        EXPECT_TRUE(WaitFor([&] { return QFileInfo(Sound()).size() > 0; }, kHangGuardMs)) << "no music reached the sink";

    XDestroyWindow(dpy, host);
    XSync(dpy, False);
    host = 0;
    ASSERT_TRUE(program.waitForFinished(kHangGuardMs)) << "the show outlived its host window";
    EXPECT_EQ(program.exitCode(), 0);

    const QByteArray said = Said();
    EXPECT_EQ(said.count(kVideoLeftOut), 1) << said.toStdString();
    EXPECT_EQ(said.count(kPanelLeftOut), c.preview ? 0 : 1) << said.toStdString();
    EXPECT_FALSE(said.contains("must be a top level window")) << said.toStdString();
    // The preview makes no music player and plays no clip: the sink never received a sound.
    if (c.preview) EXPECT_LE(QFileInfo(Sound()).size(), 0) << "the preview played sound";
}

INSTANTIATE_TEST_SUITE_P(Hosts, InsideAnotherWindow, ::testing::Values(
    InsideCase{"Preview", {"/p", "%2"}, false, true},
    InsideCase{"WindowId", {"--window-id", "%1"}, false, false},
    InsideCase{"Root", {"--root"}, true, false},
    // DISPLAY unset: the display named on the command line is the one the host lives on.
    InsideCase{"DisplayArgumentPreview", {"/p", "%2"}, false, true, DisplayNamed::OnCommandLine}),
    [](const ::testing::TestParamInfo<InsideCase>& info) { return std::string(info.param.name); });

}  // namespace
