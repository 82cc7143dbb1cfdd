// The real program leaves the user's settings file as it found it, byte for byte and untouched,
// when it shows and when its configuration is cancelled: a show ended by a signal or by a key, a
// configuration ended with its Cancel button; whatever the file holds, and with no file, none
// appears.
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/config_store.h"
#include "tests/app/kept_settings.h"
#include "tools/lib/demo_album.h"
#include "tests/app/real_program.h"

namespace {

enum class Run { ShowSigterm, ShowKey, ConfigCancel };

struct KeptCase {
    std::string name;
    Stored stored;
    Run run;
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class SettingsKept : public RealProgram, public ::testing::WithParamInterface<KeptCase> {
protected:
    void ChooseAlbum() override {
        QString why;
        ASSERT_TRUE(demo::MakeDemoAlbum(dir.path() + "/demo", album, why, QSize(160, 120), demo::DemoMedia::Without))
            << why.toStdString();
        platform::ConfigStore store(platform::ConfigPaths::Default());
        ASSERT_TRUE(StoreSettings(store, GetParam().stored, album, why)) << why.toStdString();
    }

    Window ConfigWindow() const {
        return x->Find([](const TopWindow& w) { return w.name == "Tavro Screensaver Configuration"; });
    }

    bool Ended() const { return program.state() == QProcess::NotRunning; }
};

TEST_P(SettingsKept, ByteForByte) {
    const KeptCase& c = GetParam();
    const QString file = platform::ConfigPaths::Default().userFile;
    const FileState before = AgedFileState(file);
    switch (c.run) {
    case Run::ShowSigterm:
        Start({"/s"});
        ASSERT_TRUE(WaitFor([&] { return Show() != 0 || Ended(); }, kHangGuardMs)) << "the show's window never came";
        ASSERT_FALSE(Ended());
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        break;
    case Run::ShowKey:
        Start({"/s"});
        // To whichever of its windows has the keyboard: the show's, or a message over it.
        ASSERT_TRUE(UntilEnded([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(x->dpy, &focus, &revert);
            if (focus != None && focus != PointerRoot && focus != DefaultRootWindow(x->dpy)) x->SendKey(focus, XK_a);
        })) << "still running after keys for " << kHangGuardMs << " ms";
        break;
    case Run::ConfigCancel: {
        Start({"/c"});
        Window w = 0;
        ASSERT_TRUE(WaitFor([&] { return (w = ConfigWindow()) != 0 || Ended(); }, kHangGuardMs))
            << "the configuration window never came";
        ASSERT_NE(w, 0u) << "the program ended without its configuration window";
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(x->dpy, w, &a));
        // Its Cancel button, where the window's design (510 x 540) puts it.
        x->Click(w, QPoint(204 * a.width / 510, 519 * a.height / 540));
        break;
    }
    }
    ExpectEndedCleanly();
    EXPECT_EQ(StateOf(file), before);
}

std::vector<KeptCase> KeptCases() {
    const std::pair<Run, const char*> runs[] = {
        {Run::ShowSigterm, "ShowEndedBySigterm"}, {Run::ShowKey, "ShowEndedByAKey"}, {Run::ConfigCancel, "ConfigCancelled"}};
    std::vector<KeptCase> cases;
    for (const Stored stored : {Stored::Nothing, Stored::AlbumOnly, Stored::Everything})
        for (const auto& [run, what] : runs) cases.push_back({std::string(what) + "_" + StoredName(stored), stored, run});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsKept, ::testing::ValuesIn(KeptCases()),
                         [](const ::testing::TestParamInfo<KeptCase>& info) { return info.param.name; });

}  // namespace
