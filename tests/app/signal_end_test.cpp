// The program ends through its own teardown whatever modal window holds it: a signal (and, for
// the preview, its host window going away) must end the full-screen show under a message box,
// the video window, a file dialog or the gallery's photo window; and a message box over the show
// must not hold the screen against the show's exit rules; nor may the decodes of large photos in
// the slow formats hold a signal or a movement. Each case runs the real program on an
// X server of its own, since the tests move the one pointer a server has and the full-screen show
// ends at a movement.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/TAppCore.h"
#include "core/TSaverSettings.h"
#include "core/option_records.h"
#include "platform/config_store.h"
#include "tests/app/cached_fixture.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/camera_album.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/demo_media.h"
#include "tests/support/proc_stat.h"
#include "tests/app/real_program.h"
#include "tests/app/show_in_order.h"

namespace {

// ---- a signal under every modal window ----

enum class Modal { Nothing, Prompt, Video, VideoFileDialog, AudioFileDialog, PhotoWindow };

struct EndCase {
    std::string name;
    char mode;   // 'S' the full-screen show, 'P' the preview
    Modal modal;
    int signo;   // 0: the preview's host window goes away
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class SignalEnds : public RealProgram, public ::testing::WithParamInterface<EndCase> {
protected:
    // Opens the case's modal window the way a user would; the window it opened, or 0.
    Window OpenModal(Modal modal) {
        if (modal == Modal::Prompt) return WaitForModal("TavroSS");
        if (!WaitFor([&] { return Show() && x->PagePainted(); })) return 0;
        switch (modal) {
        case Modal::Nothing:
        case Modal::Prompt:
            return Show();
        case Modal::Video:
        case Modal::VideoFileDialog: {
            x->Key(Show(), XK_v);
            const Window video = WaitForModal("Video Player");
            if (modal == Modal::Video || !video) return video;
            x->Key(video, XK_s);
            return WaitForModal("Select Video File");
        }
        case Modal::AudioFileDialog: {
            x->Key(Show(), XK_m);
            Window panel = 0;
            // The music player's panel, in the screen's bottom-right corner.
            WaitFor([&] {
                panel = x->Find([](const TopWindow& w) {
                    return !w.modal && w.rect.width() < kScreenW && w.rect.bottomRight() == QPoint(kScreenW - 1, kScreenH - 1);
                });
                return panel != 0;
            });
            if (!panel) return 0;
            XWindowAttributes a;
            XGetWindowAttributes(x->dpy, panel, &a);
            // Its Select button, where the panel's design (432 x 62) puts it.
            x->Click(panel, QPoint(359 * a.width / 432, 12 * a.height / 62));
            return WaitForModal("Select Audio File");
        }
        case Modal::PhotoWindow:
            // The gallery stops at its first picture and opens the photo window over the show.
            x->Key(Show(), XK_g);
            return WaitForWindow([](const TopWindow& w) { return w.modal && w.rect.size() == QSize(kScreenW, kScreenH); });
        }
        return 0;
    }

    Window WaitForModal(const std::string& title) {
        return WaitForWindow([&](const TopWindow& w) { return w.modal && w.name == title; });
    }
    Window WaitForWindow(const std::function<bool(const TopWindow&)>& fits) {
        Window w = 0;
        WaitFor([&] { return (w = x->Find(fits)) != 0 || program.state() == QProcess::NotRunning; });
        return w;
    }
};

// Gallery settings that reach the first picture soon: the plain room, whose first picture is a few
// steps from the door (the tower looks all round first), walked in long steps.
bool QuickWayToTheFirstPicture(QString& why) {
    TGalOptsRec g = TGalOptsRec::Defaults();
    g.SetVersion(TAppCore::kVerNo);
    for (int style = 2; style <= 6; ++style) g.SetStyleEnabled(style, false);
    g.SetMotionSmoothness(1);
    g.SetRelVelocity(20);
    g.SetLookAt('p');
    g.SetViewPhotos(true);
    platform::ConfigStore store(platform::ConfigPaths::Default());
    if (store.SetBinary(kSaverKey, QStringLiteral("GalOpts"), g.ToBytes())) return true;
    why = store.LastError();
    return false;
}

TEST_P(SignalEnds, ThroughItsOwnTeardown) {
    const EndCase& c = GetParam();
    QString why;
    if (c.modal == Modal::PhotoWindow) ASSERT_TRUE(QuickWayToTheFirstPicture(why)) << why.toStdString();
    // A music file that cannot be played shows its message as the show starts.
    if (c.modal == Modal::Prompt) {
        QFile tune(Tune());
        ASSERT_TRUE(tune.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    Window host = 0;
    if (c.mode == 'P') {
        host = XCreateSimpleWindow(x->dpy, DefaultRootWindow(x->dpy), 0, 0, 320, 240, 0, 0, 0);
        XMapWindow(x->dpy, host);
        XSync(x->dpy, False);
        Start({"/p", QString::number(host)});
        ASSERT_TRUE(WaitFor([&] { return FirstChild(x->dpy, host) != 0; })) << "the preview never came into its host";
    } else {
        Start({"/s"});
        ASSERT_NE(OpenModal(c.modal), 0u) << "the modal window never opened";
    }
    ASSERT_EQ(program.state(), QProcess::Running);

    if (c.signo != 0) {
        ASSERT_EQ(kill(pid, c.signo), 0);
    } else {
        XDestroyWindow(x->dpy, host);
        XSync(x->dpy, False);
    }
    ExpectEndedCleanly();
}

std::vector<EndCase> EndCases() {
    const std::pair<Modal, const char*> modals[] = {
        {Modal::Nothing, "Pages"},
        {Modal::Prompt, "MessageBox"},
        {Modal::Video, "VideoWindow"},
        {Modal::VideoFileDialog, "VideoWindowsFileDialog"},
        {Modal::AudioFileDialog, "MusicPanelsFileDialog"},
        {Modal::PhotoWindow, "GalleryPhotoWindow"},
    };
    const std::pair<int, const char*> signos[] = {{SIGTERM, "Sigterm"}, {SIGINT, "Sigint"}, {SIGHUP, "Sighup"}};
    std::vector<EndCase> cases;
    for (const auto& [modal, what] : modals)
        for (const auto& [signo, sig] : signos) cases.push_back({std::string("Show") + what + sig, 'S', modal, signo});
    for (const auto& [signo, sig] : signos) cases.push_back({std::string("Preview") + sig, 'P', Modal::Nothing, signo});
    cases.push_back({"PreviewHostGone", 'P', Modal::Nothing, 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AnyModalLoop, SignalEnds, ::testing::ValuesIn(EndCases()),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// ---- a message box over the show ----

enum class Unplayable { Empty, Picture, Folder, Fifo };
enum class Input { Movement, Key };

struct PromptCase {
    const char* name;
    Unplayable file;
    Input input;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class PromptOverShow : public RealProgram, public ::testing::WithParamInterface<PromptCase> {
protected:
    // Puts something that cannot be played where the album's music is.
    bool SpoilTune(Unplayable kind) {
        const QString tune = Tune();
        if (!QFile::remove(tune)) return false;
        switch (kind) {
        case Unplayable::Empty: {
            QFile f(tune);
            return f.open(QIODevice::WriteOnly);
        }
        case Unplayable::Picture:
            return demo::PaintPicture(0, QSize(64, 48)).save(tune, "JPG");
        case Unplayable::Folder:
            return QDir().mkdir(tune);
        case Unplayable::Fifo:
            return mkfifo(QFile::encodeName(tune).constData(), 0600) == 0;
        }
        return false;
    }
};

TEST_P(PromptOverShow, EndsAtTheShowsExitInput) {
    const PromptCase& c = GetParam();
    ASSERT_TRUE(SpoilTune(c.file));
    Start({"/s"});
    Window box = 0;
    ASSERT_TRUE(WaitFor([&] {
        box = x->Find([](const TopWindow& w) { return w.modal && w.name == "TavroSS"; });
        return box != 0 || program.state() == QProcess::NotRunning;
    }));
    ASSERT_NE(box, 0u) << "no message about the music";
    ASSERT_EQ(program.state(), QProcess::Running);

    if (c.input == Input::Movement) {
        // Well past the 22 pixels that end the show, from wherever the pointer stood.
        XWarpPointer(x->dpy, 0, DefaultRootWindow(x->dpy), 0, 0, 0, 0, 5, 5);
        XSync(x->dpy, False);
        XWarpPointer(x->dpy, 0, DefaultRootWindow(x->dpy), 0, 0, 0, 0, kScreenW - 5, kScreenH - 5);
        XSync(x->dpy, False);
    } else {
        x->Key(box, XK_a);
    }
    ExpectEndedCleanly();
}

INSTANTIATE_TEST_SUITE_P(Music, PromptOverShow, ::testing::Values(
    PromptCase{"EmptyFileMovement", Unplayable::Empty, Input::Movement},
    PromptCase{"PictureMovement", Unplayable::Picture, Input::Movement},
    PromptCase{"FolderMovement", Unplayable::Folder, Input::Movement},
    PromptCase{"FifoMovement", Unplayable::Fifo, Input::Movement},
    PromptCase{"EmptyFileKey", Unplayable::Empty, Input::Key}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

// ---- the end while photos of the slow formats decode ----

enum class Moment { FirstPage, NextPageAhead };
enum class Ending { Sigterm, Movement };

struct FormatCase {
    std::string name;
    const char* ext;
    Moment moment;
    Ending ending;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Two pages of nine 24-megapixel photographs in one format, every slot the same file, made once
// for every test program that asks: the decodes are under test, not the files.
QString FormatAlbum(const char* ext, QString& why) {
    return CachedFixture(QStringLiteral("format-album-%1").arg(ext), "album.tvb", [ext](const QString& folder, QString& failed) {
        const QByteArray photo = QByteArray("photo.") + ext;
        std::string written;
        if (!camalbum::WritePhoto(folder + "/" + photo, 0, written)) {
            failed = QString::fromStdString(written);
            return false;
        }
        // Named without a folder, the photo is found beside the album wherever the album is.
        albumfile::AlbumDesc desc;
        albumfile::PageDesc page;
        for (int s = 0; s < camalbum::kPerPage; ++s) page.filledSlots.push_back({.slot = s, .photo = photo});
        desc.pages = {page, page};
        albumfile::WrittenFile file;
        return albumfile::BuildAlbum(desc, file, failed) && albumfile::WriteFile(folder + "/album.tvb", file.bytes, failed);
    }, why);
}

class PhotoFormatEnds : public RealProgram, public ::testing::WithParamInterface<FormatCase> {
protected:
    void ChooseAlbum() override {
        QString why;
        album = FormatAlbum(GetParam().ext, why);
        ASSERT_FALSE(album.isEmpty()) << why.toStdString();
        ShowInOrder(album);
    }
};

TEST_P(PhotoFormatEnds, ThroughItsOwnTeardown) {
    const FormatCase& c = GetParam();
    Start({"/s"});
    // Nine large photographs take seconds to decode here: the first page is a long while coming.
    const int pageGuardMs = 240000;
    if (c.moment == Moment::FirstPage)
        ASSERT_TRUE(WaitFor([&] { return Show() != 0 || program.state() == QProcess::NotRunning; }, pageGuardMs));
    else
        ASSERT_TRUE(WaitFor([&] { return x->PagePainted() || program.state() == QProcess::NotRunning; }, pageGuardMs))
            << "the first page never came";
    ASSERT_EQ(program.state(), QProcess::Running);

    if (c.ending == Ending::Sigterm) ASSERT_EQ(kill(pid, SIGTERM), 0);
    else ASSERT_TRUE(MoveUntilEnded()) << "still running after the pointer moved to and fro for " << kHangGuardMs << " ms";
    ExpectEndedCleanly();
}

std::vector<FormatCase> FormatCases() {
    const char* const exts[] = {"tif", "jp2", "bmp", "png"};
    const std::pair<Moment, const char*> moments[] = {{Moment::FirstPage, "WhileTheFirstPageDecodes"},
                                                      {Moment::NextPageAhead, "WhileTheNextDecodesAhead"}};
    const std::pair<Ending, const char*> endings[] = {{Ending::Sigterm, "Sigterm"}, {Ending::Movement, "Movement"}};
    std::vector<FormatCase> cases;
    for (const char* ext : exts)
        for (const auto& [moment, when] : moments)
            for (const auto& [ending, how] : endings)
                cases.push_back({std::string(ext) + when + how, ext, moment, ending});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SlowFormats, PhotoFormatEnds, ::testing::ValuesIn(FormatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// ---- the end while the album's background pattern decodes ----

struct PatternCase {
    std::string name;
    const char* ext;
    Ending ending;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

// An album of one page without photographs whose background pattern is a 24-megapixel
// photograph of the format: the page waits for nothing but the pattern's decode.
class PatternAlbum : public RealProgram {
protected:
    virtual const char* Ext() const = 0;

    void ChooseAlbum() override {
        QString why;
        const QString photos = FormatAlbum(Ext(), why);
        ASSERT_FALSE(photos.isEmpty()) << why.toStdString();
        pattern = QFileInfo(photos).dir().filePath(QStringLiteral("photo.") + Ext());
        albumfile::AlbumDesc desc;
        desc.bkgPattern = pattern.toUtf8();
        desc.pages = {albumfile::PageDesc{}};
        albumfile::WrittenFile file;
        album = dir.path() + "/pattern.tvb";
        ASSERT_TRUE(albumfile::BuildAlbum(desc, file, why) && albumfile::WriteFile(album, file.bytes, why))
            << why.toStdString();
        ShowInOrder(album);
    }

    // The process has the pattern's file open.
    bool HasPatternOpen(pid_t process) const {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(process);
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == pattern) return true;
        return false;
    }

    // The program has the pattern's file open: its decode is under way.
    bool Decoding() const { return HasPatternOpen(pid); }

    QString pattern;
};

class PatternFormatEnds : public PatternAlbum, public ::testing::WithParamInterface<PatternCase> {
protected:
    const char* Ext() const override { return GetParam().ext; }
};

TEST_P(PatternFormatEnds, ThroughItsOwnTeardown) {
    const PatternCase& c = GetParam();
    Start({"/s"});
    // The ending comes while the pattern's file is open, its decode under way: a 24-megapixel
    // photograph in these formats takes far longer to decode than the test takes to look.
    ASSERT_TRUE(WaitFor([&] { return Decoding() || program.state() == QProcess::NotRunning; }, kHangGuardMs))
        << "the pattern's decode was never seen under way";
    ASSERT_EQ(program.state(), QProcess::Running);

    if (c.ending == Ending::Sigterm) ASSERT_EQ(kill(pid, SIGTERM), 0);
    else ASSERT_TRUE(MoveUntilEnded()) << "still running after the pointer moved to and fro for " << kHangGuardMs << " ms";
    ExpectEndedCleanly();
}

// A JPEG-2000 pattern this large decodes in a child process, which the test can hold for as long
// as it likes: stopped, it keeps its file open and never finishes.
class HeldPatternDecode : public PatternAlbum {
protected:
    const char* Ext() const override { return "jp2"; }

    // A process of the program's group other than the program that has the pattern open; 0 if none.
    pid_t DecodingChild() const {
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const pid_t p = pid_t(entry.toInt());
            if (p > 0 && p != pid && getpgid(p) == pid && HasPatternOpen(p)) return p;
        }
        return 0;
    }

    static char State(pid_t process) {
        const std::optional<ProcStat> s = ReadProcStat(process);
        return s ? s->State() : 0;
    }
};

// The show answers its keys while its pattern's decode is held: the video player, which only a
// key pressed once the decode is held can open, comes while it is still held.
TEST_F(HeldPatternDecode, TheShowAnswersAKeyWhileItIsHeld) {
    Start({"/s"});
    pid_t child = 0;
    ASSERT_TRUE(WaitFor([&] { return (child = DecodingChild()) != 0 || program.state() == QProcess::NotRunning; },
                        kHangGuardMs))
        << "no child process decoded the pattern";
    ASSERT_NE(child, 0) << "the program ended";
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return State(child) == 'T'; }, kHangGuardMs)) << "the decoding child did not stop";
    ASSERT_TRUE(HasPatternOpen(child)) << "the decode ended before the test could hold it";

    const Window show = Show();
    ASSERT_NE(show, 0u) << "no show window";
    x->Key(show, XK_v);
    WaitFor([&] { return x->ModalTitled("Video Player") != 0 || program.state() == QProcess::NotRunning; }, kHangGuardMs);
    ASSERT_EQ(program.state(), QProcess::Running);
    EXPECT_NE(x->ModalTitled("Video Player"), 0u) << "the show does not answer while its pattern's decode is held";
    EXPECT_EQ(State(child), 'T');
    EXPECT_TRUE(HasPatternOpen(child)) << "the decode was not held all along";
    ASSERT_EQ(kill(child, SIGCONT), 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ExpectEndedCleanly();
}

INSTANTIATE_TEST_SUITE_P(SlowFormats, PatternFormatEnds, ::testing::Values(
    PatternCase{"tifSigterm", "tif", Ending::Sigterm},
    PatternCase{"tifMovement", "tif", Ending::Movement},
    PatternCase{"jp2Sigterm", "jp2", Ending::Sigterm},
    PatternCase{"jp2Movement", "jp2", Ending::Movement}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

}  // namespace
