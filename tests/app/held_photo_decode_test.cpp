// A page whose decoding child stops making progress is drawn once the decode limit has passed, the
// child killed and the photo drawn as one that does not load, and the program still ends cleanly:
// whether the child stops while it decodes or before it has started the decoder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>

#include "imglib/child_request.h"
#include "tests/app/camera_jp2.h"
#include "tests/app/program_group.h"
// The album and settings first: the X headers of real_program.h would spoil Qt's.
#include "tests/app/show_in_order.h"
#include "tests/app/real_program.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/camera_album.h"

namespace {

// Shorter than any decode of the JPEG-2000 photograph here, so that the test can stop its child
// before the limit; the page's small JPEG photos come well within it.
constexpr int kTestLimitMs = 15000;

class HeldPhotoDecode : public RealProgram {
protected:
    // One page: eight small photos of many colours around the JPEG-2000 one in the middle slot.
    void ChooseAlbum() override {
        QString why;
        jp2 = CameraJp2(why);
        ASSERT_FALSE(jp2.isEmpty()) << why.toStdString();
        const QString folder = dir.path() + "/album/";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(jp2, folder + "held.jp2"));
        jp2 = folder + "held.jp2";
        QImage noisy(320, 240, QImage::Format_RGB888);
        for (int y = 0; y < noisy.height(); ++y)
            for (int x = 0; x < noisy.width(); ++x) noisy.setPixel(x, y, qRgb(x & 255, (y * 3) & 255, (x * y) & 255));
        ASSERT_TRUE(noisy.save(folder + "small.jpg", "JPG", 95));
        albumfile::AlbumDesc desc;
        desc.picDir = folder.toUtf8();
        albumfile::PageDesc page;
        for (int s = 0; s < camalbum::kPerPage; ++s)
            page.filledSlots.push_back({.slot = s, .photo = s == 4 ? "held.jp2" : "small.jpg"});
        desc.pages = {page, page};
        albumfile::WrittenFile file;
        album = folder + "album.tvb";
        ASSERT_TRUE(albumfile::BuildAlbum(desc, file, why) && albumfile::WriteFile(album, file.bytes, why))
            << why.toStdString();
        ShowInOrder(album);
    }

    // A process of the program's group, other than the program, that runs `exe` (a file name, or
    // a whole path) and passes `also`; 0 when there is none.
    pid_t GroupProcess(const QString& exe, const std::function<bool(pid_t)>& also) const {
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const pid_t p = pid_t(entry.toInt());
            if (p <= 0 || p == pid || getpgid(p) != pid) continue;
            const QString runs = QFileInfo(QStringLiteral("/proc/%1/exe").arg(p)).symLinkTarget();
            if ((runs == exe || QFileInfo(runs).fileName() == exe) && also(p)) return p;
        }
        return 0;
    }

    // The child that decodes the photograph: it runs the decoder, and has the photograph open.
    pid_t DecodingChild() const {
        return GroupProcess(QString::fromLatin1(OrbImgUt::kDecoderProgramName), [this](pid_t p) {
            const QString fds = QStringLiteral("/proc/%1/fd").arg(p);
            for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                if (fd.symLinkTarget() == jp2) return true;
            return false;
        });
    }

    // A child stopped before it has run the decoder: it is still the program's file.
    pid_t ChildStoppedBeforeItsExec() const {
        return GroupProcess(QFileInfo(QStringLiteral(TAVROSS_EXE)).canonicalFilePath(), [](pid_t p) {
            const std::optional<ProcStat> s = ReadProcStat(p);
            return s && s->State() == 'T';
        });
    }

    // Starts the show with the test's decode limit, and waits for the decoding child; with
    // `stopBeforeExec`, every decoding child stops itself before its exec (the program's hook for
    // tests), and the child waited for is one so stopped.
    void StartAndFind(bool stopBeforeExec, pid_t& child) {
        qputenv("TAVROSS_TEST_DECODE_LIMIT_MS", QByteArray::number(kTestLimitMs));
        if (stopBeforeExec) qputenv("TAVROSS_TEST_STOP_CHILD_BEFORE_EXEC", "1");
        Start({"/s"});
        qunsetenv("TAVROSS_TEST_DECODE_LIMIT_MS");
        qunsetenv("TAVROSS_TEST_STOP_CHILD_BEFORE_EXEC");
        const auto found = [&] {
            child = stopBeforeExec ? ChildStoppedBeforeItsExec() : DecodingChild();
            return child != 0 || program.state() == QProcess::NotRunning;
        };
        ASSERT_TRUE(WaitFor(found, kHangGuardMs))
            << (stopBeforeExec ? "no child stopped before its exec" : "no child process ran the decoder on the photograph");
        ASSERT_NE(child, 0) << "the program ended";
    }

    // The page comes once the limit has passed (only a hang guard), the stopped child ended, and
    // SIGTERM still ends the program.
    void ExpectThePageAtTheLimitAndACleanEnd(pid_t child) {
        EXPECT_TRUE(WaitFor([&] { return x->PagePainted(); }, kTestLimitMs + 10 * kHangGuardMs))
            << "the page waits for a stopped child";
        EXPECT_TRUE(WaitFor([&] { return kill(child, 0) != 0; }, kHangGuardMs)) << "the stopped child was not ended";
        ASSERT_EQ(program.state(), QProcess::Running);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        ExpectEndedCleanly();
    }

    QString jp2;
};

TEST_F(HeldPhotoDecode, PageComesAtTheLimitAndTheProgramStillEnds) {
    pid_t child = 0;
    StartAndFind(false, child);
    if (HasFatalFailure()) return;
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    ExpectThePageAtTheLimitAndACleanEnd(child);
}

// A child stopped before its exec is killed at the limit as one stopped while it decodes.
TEST_F(HeldPhotoDecode, AChildStoppedBeforeItsExecHoldsNeitherThePageNorTheEnd) {
    pid_t child = 0;
    StartAndFind(true, child);
    if (HasFatalFailure()) return;
    ExpectThePageAtTheLimitAndACleanEnd(child);
}

// The end does not wait for the limit: SIGTERM kills the child stopped before its exec and ends the program.
TEST_F(HeldPhotoDecode, SigtermEndsTheProgramWhileAChildIsStoppedBeforeItsExec) {
    pid_t child = 0;
    StartAndFind(true, child);
    if (HasFatalFailure()) return;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ExpectEndedCleanly();
}

}  // namespace
