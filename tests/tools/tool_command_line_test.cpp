// Every tool's command line: --help answers with the tool's usage line on standard output and
// exit 0, a wrong command line with the same line on standard error and exit 2, and neither
// writes a file, in the folder it runs in or in the user's settings and data.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/tools/tool_run.h"

namespace {

// The first line of what a tool printed.
QByteArray FirstLine(const QByteArray& text) { return text.left(text.indexOf('\n')); }

// A tool run in a new folder with a new home, inside that folder: "where" is the folder and the
// home both, so one look finds anything the run wrote.
struct Sandbox {
    QTemporaryDir where;
    ToolRun Run(const QString& tool, const QStringList& args) {
        return RunTool(tool, args, where.path(), where.path());
    }
};

class EveryTool : public ::testing::TestWithParam<QString> {};

TEST_P(EveryTool, AnswersHelpAndRefusesAnUnknownOption) {
    const QString tool = GetParam();
    Sandbox box;
    ASSERT_TRUE(box.where.isValid());
    const ToolRun help = box.Run(tool, {"--help"});
    ASSERT_TRUE(help.ended);
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    const QByteArray usage = FirstLine(help.out);
    EXPECT_TRUE(usage.startsWith("usage: " + tool.toUtf8() + ' ')) << help.out.toStdString();
    EXPECT_EQ(help.err, "");

    // Asked for anywhere on the line, in either spelling, help is the same answer.
    for (const QStringList& args : {QStringList{"-h"}, QStringList{"out", "--help"}}) {
        const ToolRun again = box.Run(tool, args);
        EXPECT_EQ(again.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_EQ(again.out, help.out) << args.join(' ').toStdString();
    }

    const ToolRun wrong = box.Run(tool, {"--no-such-option", "out"});
    ASSERT_TRUE(wrong.ended);
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_TRUE(wrong.err.contains(usage + '\n') || wrong.err.contains(usage + "   (--help for more)\n"))
        << wrong.err.toStdString();
    EXPECT_EQ(Contents(box.where.path()), QStringList()) << "written by " << tool.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tools, EveryTool, ::testing::ValuesIn(ToolNames()),
                         [](const ::testing::TestParamInfo<QString>& i) { return i.param.toStdString(); });

// Command lines each tool refuses beyond an unknown option: names missing or too many, values
// out of range. Relative names land in the sandbox.
struct WrongLine {
    const char* name;
    const char* tool;
    QStringList args;
};

class WrongArguments : public ::testing::TestWithParam<WrongLine> {};

TEST_P(WrongArguments, GiveTheUsageAndWriteNothing) {
    const WrongLine& c = GetParam();
    Sandbox box;
    ASSERT_TRUE(box.where.isValid());
    const ToolRun run = box.Run(c.tool, c.args);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("usage: " + QByteArray(c.tool) + ' ')) << run.err.toStdString();
    EXPECT_EQ(Contents(box.where.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Lines, WrongArguments, ::testing::Values(
    WrongLine{"AlbumInspectNothing", "albuminspect", {}},
    WrongLine{"AlbumInspectTwoAlbums", "albuminspect", {"a.tvb", "b.tvb"}},
    WrongLine{"AlbumWriteOneName", "albumwrite", {"desc.json"}},
    WrongLine{"ContactSheetNothing", "contactsheet", {}},
    WrongLine{"ContactSheetThreeNames", "contactsheet", {"out.png", "folder", "more"}},
    WrongLine{"DialogShotUnknownDialog", "dialogshot", {"nothing", "out.png"}},
    WrongLine{"DialogShotStepsWithoutCount", "dialogshot", {"about", "out.png", "--steps"}},
    WrongLine{"FileDialogShotsNothing", "filedialogshots", {}},
    WrongLine{"FileDialogShotsTwoFolders", "filedialogshots", {"out", "more"}},
    WrongLine{"GalleryShotStyleSeven", "galleryshot", {"--style", "7", "a.tvb", "out.png"}},
    WrongLine{"GalleryShotNoSize", "galleryshot", {"--size", "0x5", "a.tvb", "out.png"}},
    WrongLine{"ImgLoadBareMax", "imgload", {"--max", "5", "in.png", "out.png"}},
    WrongLine{"ImgLoadNoHeight", "imgload", {"--max", "10x0", "in.png", "out.png"}},
    WrongLine{"ImgLoadNoWidth", "imgload", {"--max", "0x10", "in.png", "out.png"}},
    WrongLine{"ImgLoadOneName", "imgload", {"in.png"}},
    WrongLine{"ImgSaveQualityAboveRange", "imgsave", {"--quality", "101", "in.png", "out.jpg"}},
    WrongLine{"ImgSaveHalfACrop", "imgsave", {"--crop", "1,2", "in.png", "out.jpg"}},
    WrongLine{"MakeArtThreeNames", "makeart", {"out", "DOOR", "more"}},
    WrongLine{"MakeCamAlbumNoPages", "makecamalbum", {"out", "0"}},
    WrongLine{"MakeCamAlbumUseWithoutSeconds", "makecamalbum", {"out", "--use"}},
    WrongLine{"MakeDemoNothing", "makedemo", {}},
    WrongLine{"MakeDemoBadSize", "makedemo", {"out", "12x"}},
    WrongLine{"MakeOrbPixNothing", "makeorbpix", {}},
    WrongLine{"MakeOrbPixTwoFolders", "makeorbpix", {"out", "more"}},
    WrongLine{"MakeSoundsThreeNames", "makesounds", {"out", "STEP", "more"}},
    WrongLine{"PlayAudioNothing", "playaudio", {}},
    WrongLine{"PlayAudioNoSeconds", "playaudio", {"--seconds", "0", "tune.ogg"}},
    WrongLine{"VideoShotBeforeTheStart", "videoshot", {"--at", "-1", "clip.ogv", "out.png"}},
    WrongLine{"VideoShotOneName", "videoshot", {"clip.ogv"}},
    WrongLine{"WidgetLooksNothing", "widgetlooks", {}},
    WrongLine{"WidgetLooksTwoNames", "widgetlooks", {"out.png", "more.png"}}),
    [](const ::testing::TestParamInfo<WrongLine>& i) { return std::string(i.param.name); });

}  // namespace
