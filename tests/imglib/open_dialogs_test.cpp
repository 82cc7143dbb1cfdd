/*
 * Tests for the image and file open dialogs: which filter each kind offers and which files it
 * lists, how previews of large JPEGs, quick repicks, JPEG-2000 files and videos are decoded and
 * shown, and what the dialog returns or stores. Most tests run a dialog through RunModal with two
 * lambdas, one that scripts the open dialog and one that calls Execute. A preview's decode reports
 * back through a PreviewWatch, whose callbacks may run on another thread. ReadGate and the
 * JPEG-2000 test's Seen record are shared through shared_ptr, so a decode that outlives its
 * dialog, or the test's own scope, still reaches live state.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "imglib/TOpFileDlg.h"
#include "imglib/TOpImgDlg.h"
#include "imglib/jpeg_reader.h"
#include "imglib/load_img.h"
#include "platform/media_init.h"
#include "tests/imglib/dialog_test_util.h"
#include "tests/support/proc_stat.h"
#include "tools/lib/grainy_photo.h"
#include "imglib/jpeg_writer.h"

using OrbImgUt::TOpFileDlg;
using OrbImgUt::TOpImgDlg;
using OrbImgUt::TImgOptsRec;
using dialogtest::RunModal;
using dialogtest::Touch;
using dialogtest::WaitFor;

namespace {

// Holds the first preview decode that reads, after its first read, until the test lets it go;
// every other read passes. It remembers how the decode it held ended. Its wait has only a hang
// guard: a dialog that waited for the held decode would otherwise hang the test. The decodes
// share it, so that one still on its way when the test is over finds it there.
class ReadGate : public std::enable_shared_from_this<ReadGate> {
public:
    // Both callbacks hold a shared_ptr to the gate, so a decode that is still running keeps it
    // alive after the test lets go of it. shared_from_this needs the gate to be owned by a
    // shared_ptr already, as make_shared does below.
    TOpImgDlg::PreviewWatch Watch() {
        return {[self = shared_from_this()](uint64_t) { self->OnRead(); },
                [self = shared_from_this()](bool ok, const std::string& why) { self->OnEnd(ok, why); }};
    }
    // True only between the first read and either Open or the hang guard's timeout.
    bool Held() {
        const std::lock_guard lock(m_mutex);
        return m_state == State::Held;
    }
    // True once the hang guard let the decode go.
    bool GuardLetGo() {
        const std::lock_guard lock(m_mutex);
        return m_state == State::GuardLetGo;
    }
    // Only a held decode is moved on. Calling this before any read, or after the guard has fired,
    // leaves the state as it is. The notify wakes the wait in OnRead.
    void Open() {
        const std::lock_guard lock(m_mutex);
        if (m_state == State::Held) m_state = State::Open;
        m_change.notify_all();
    }
    // How the held decode ended: whether it loaded, and its reason.
    std::optional<std::pair<bool, std::string>> HeldEnd() {
        const std::lock_guard lock(m_mutex);
        return m_heldEnd;
    }

private:
    // The state only moves forward: Waiting becomes Held on the first read, then Open or
    // GuardLetGo. It never returns to Waiting, so each gate holds at most one decode.
    enum class State { Waiting, Held, Open, GuardLetGo };
    void OnRead() {
        std::unique_lock lock(m_mutex);
        // Later reads, whether from the released decode or from any other decode, pass straight
        // through.
        if (m_state != State::Waiting) return;
        m_state = State::Held;
        // The holder's thread id lets OnEnd keep the end of the held decode and ignore the others.
        m_holder = std::this_thread::get_id();
        // wait_for with a predicate returns false only when two minutes pass while the state is
        // still Held. That case is recorded so the test can report that the dialog waited for the
        // decode.
        if (!m_change.wait_for(lock, std::chrono::minutes(2), [this] { return m_state != State::Held; }))
            m_state = State::GuardLetGo;
    }
    // The held decode runs on until its end on the thread it was held on.
    void OnEnd(bool ok, const std::string& why) {
        const std::lock_guard lock(m_mutex);
        // Keeps only the first end reported on the holder's thread after a hold. Ends from decodes
        // on other threads are dropped.
        if (m_state != State::Waiting && !m_heldEnd && std::this_thread::get_id() == m_holder)
            m_heldEnd = std::make_pair(ok, why);
    }

    // The mutex guards every field below. m_change is signalled when the state leaves Held.
    std::mutex m_mutex;
    std::condition_variable m_change;
    State m_state = State::Waiting;
    std::thread::id m_holder;
    std::optional<std::pair<bool, std::string>> m_heldEnd;
};

// The ctx, File, Files, StoredOpts and Reopen used by the tests come from dialogtest::CtxFixture.
class OpenDialogs : public ::testing::Test, public dialogtest::CtxFixture {
protected:
    // The names the dialog's list shows in its folder.
    static std::set<QString> Listed(const QFileDialog& dlg) {
        // The list view is found by its object name. If it is missing, the set is empty, so a
        // caller waiting for a listing simply times out.
        const auto* view = dlg.findChild<QListView*>(QStringLiteral("listView"));
        std::set<QString> names;
        if (!view) return names;
        // Counting under the view's root index covers only the folder on show, and column 0 holds
        // the names.
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            names.insert(view->model()->index(r, 0, root).data().toString());
        return names;
    }
    // Compares RGB only, masking off alpha. An image with no pixels counts as Same.
    static bool Same(const QImage& img, QRgb colour) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) return false;
        return true;
    }
    // The bounds are loose because a quality-75 JPEG does not keep the written 230, 20, 20
    // exactly.
    static bool NearRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

    // A picture of one colour (red unless told).
    void WriteJpeg(const QString& name, int w, int h, QRgb colour = qRgb(230, 20, 20)) {
        // The pixel callback ignores its coordinates and writes red, green and blue into the
        // sample, so every pixel gets the same colour.
        const std::vector<uint8_t> bytes = jpegwrite::Write({.width = w, .height = h, .quality = 75,
                                                             .pixel = [colour](int, int, uint8_t* s) {
                                                                 s[0] = uint8_t(qRed(colour));
                                                                 s[1] = uint8_t(qGreen(colour));
                                                                 s[2] = uint8_t(qBlue(colour));
                                                             }});
        Touch(File(name), QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    }
    // Picks a file as a click in the list does, once the list shows it: a file the folder's
    // listing has not brought in yet gives no entry to pick.
    static void Pick(QFileDialog& dlg, const QString& path) {
        const QString name = QFileInfo(path).fileName();
        // An ASSERT failing inside this helper returns only from Pick, not from the test, so the
        // caller goes on after the failure.
        ASSERT_TRUE(WaitFor([&] { return Listed(dlg).count(name) == 1; })) << "the list never showed " << name.toStdString();
        ASSERT_TRUE(dialogscript::PickInList(dlg, path));
    }
};

// The kinds 'i' and 'x' both get the image filter, 'v' gets the video filter and 'b' gets the
// combined one. The folder "sub" is listed in every case and d.txt in none. RunModal closes the
// dialog without accepting it, so Execute returns false and file stays empty.
TEST_F(OpenDialogs, EachKindOffersItsOneFilterAndListsOnlyItsFiles) {
    // The clips: the demo album's own (Ogg), and the other containers the video player plays.
    const std::set<QString> clips = {"c.mov", "northern_lights.ogv", "e.ogg", "f.webm", "g.MKV", "h.m4v", "i.ts"};
    for (const char* name : {"a.JPG", "b.jpeg", "d.txt"}) Touch(File(name));
    for (const QString& name : clips) Touch(File(name));
    QDir(Files()).mkdir("sub");
    std::set<QString> all = clips;
    all.insert({"sub", "a.JPG", "b.jpeg"});
    std::set<QString> videos = clips;
    videos.insert("sub");
    const struct {
        char kind;
        // These references point into ctx's strings, so the cases must not outlive ctx.
        const QString& desc;
        const QString& pat;
        std::set<QString> listed;
    } cases[] = {
        {'i', ctx->ImgFilterDesc, ctx->ImgFilterPat, {"sub", "a.JPG", "b.jpeg"}},
        {'x', ctx->ImgFilterDesc, ctx->ImgFilterPat, {"sub", "a.JPG", "b.jpeg"}},
        {'v', ctx->VidFilterDesc, ctx->VidFilterPat, videos},
        {'b', ctx->AllFilterDesc, ctx->AllFilterPat, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TOpImgDlg dlg(nullptr, ctx.get());
        QString file;
        const bool ok = RunModal(dlg, [&] {
            EXPECT_EQ(dlg.nameFilters(), QStringList{OrbImgUt::FilterEntry(c.desc, c.pat)});
            EXPECT_EQ(dlg.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText(), c.desc);
            EXPECT_TRUE(WaitFor([&] { return Listed(dlg) == c.listed; })) << Listed(dlg).size() << " names listed";
        }, [&] { return dlg.Execute(file, "Select Pattern Image", Files(), c.kind, false); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(file.isEmpty());
    }
    // Pins the combined filter's description text, which the 'b' case above only compares with
    // itself.
    EXPECT_TRUE(ctx->AllFilterDesc == "Image and Video Files");
}

// The video player's Select must reach the clip the demo album plays.
TEST_F(OpenDialogs, TheVideoKindLetsTheDemoClipBeChosen) {
    Touch(File("northern_lights.ogv"));
    TOpImgDlg dlg(nullptr, ctx.get());
    QString file;
    const bool ok = RunModal(dlg, [&] {
        ASSERT_TRUE(WaitFor([&] { return Listed(dlg).count("northern_lights.ogv") == 1; }));
        Pick(dlg, File("northern_lights.ogv"));
        // Accepting after the pick makes Execute return the full path of the picked clip.
        dlg.accept();
    }, [&] { return dlg.Execute(file, "Select Video File", Files(), 'v', false); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(file, File("northern_lights.ogv"));
}

// A 4000x3000 JPEG should be decoded at num/8 of its size, with num below 8 so that some reduction
// really happens. It is then fitted into the PrevW x PrevH preview area, while the size label
// still gives the file's own size.
TEST_F(OpenDialogs, LargeJpegPreviewsAtTheReducedScaleWithItsFileSize) {
    WriteJpeg("big.jpg", 4000, 3000);
    WriteJpeg("wide.jpg", 400, 100);
    TOpImgDlg dlg(nullptr, ctx.get());
    QString file;
    RunModal(dlg, [&] {
        Pick(dlg, File("big.jpg"));
        ASSERT_TRUE(WaitFor([&] { return !dlg.PreviewPending() && !dlg.NameText().isEmpty(); }));
        EXPECT_EQ(dlg.NameText(), "big.jpg");
        EXPECT_EQ(dlg.SizeText(), "4000 x 3000");
        const int num = OrbImgUt::JpegScaleNum(4000, 3000, dlg.PrevW, dlg.PrevH);
        EXPECT_LT(num, 8);
        EXPECT_EQ(dlg.LoadedSize(), QSize(4000 * num / 8, 3000 * num / 8));
        const QImage& shown = dlg.PreviewShown();
        ASSERT_EQ(shown.size(), QSize(dlg.PrevW, dlg.PrevH));
        EXPECT_TRUE(NearRed(shown.pixel(shown.width() / 2, shown.height() / 2)));
        // A wide picture fits the width, centred, with black above and below.
        Pick(dlg, File("wide.jpg"));
        ASSERT_TRUE(WaitFor([&] { return !dlg.PreviewPending() && dlg.NameText() == "wide.jpg"; }));
        const QImage& wide = dlg.PreviewShown();
        // A 400x100 picture is 4:1, so fitting it to the width PrevW gives a band PrevW/4 high,
        // centred vertically at top. The rows 2 above and 1 below the band are checked for black
        // and the middle for red, which leaves room for blurred edges.
        const int band = dlg.PrevW / 4;  // the picture's height in the area
        const int top = (dlg.PrevH - band) / 2;
        for (const int x : {0, dlg.PrevW / 2, dlg.PrevW - 1}) {
            EXPECT_EQ(wide.pixel(x, top - 2) & 0xFFFFFF, 0u) << x;
            EXPECT_TRUE(NearRed(wide.pixel(x, dlg.PrevH / 2))) << x;
            EXPECT_EQ(wide.pixel(x, top + band + 1) & 0xFFFFFF, 0u) << x;
        }
        // Picking big.jpg again before accepting makes it the returned file.
        Pick(dlg, File("big.jpg"));
        dlg.accept();
    }, [&] { return dlg.Execute(file, "Select Pattern Image", Files(), 'i', false); });
    EXPECT_EQ(file, File("big.jpg"));
}

// The two large picks are still decoding when last.jpg is picked. The final preview must still be
// the blue 64x48 picture, so a slower earlier decode that finishes later must not replace it.
TEST_F(OpenDialogs, PreviewIsOfTheLastPickAfterQuickPicks) {
    WriteJpeg("first.jpg", 3000, 2000);
    WriteJpeg("second.jpg", 3000, 2000);
    WriteJpeg("last.jpg", 64, 48, qRgb(20, 20, 230));
    TOpImgDlg dlg(nullptr, ctx.get());
    QString file;
    RunModal(dlg, [&] {
        for (const char* name : {"first.jpg", "second.jpg", "last.jpg"}) Pick(dlg, File(name));
        ASSERT_TRUE(WaitFor([&] { return !dlg.PreviewPending(); }));
        EXPECT_EQ(dlg.NameText(), "last.jpg");
        EXPECT_EQ(dlg.SizeText(), "64 x 48");
        const QRgb mid = dlg.PreviewShown().pixel(dlg.PrevW / 2, dlg.PrevH / 2);
        EXPECT_GT(qBlue(mid), 200);
        EXPECT_LT(qRed(mid), 60);
    }, [&] { return dlg.Execute(file, "Select Pattern Image", Files(), 'i', false); });
}

// What ends a preview's decode: a new pick, the dialog's close (while the dialog object lives on,
// as a caller keeps it to read the choice), or the close and the object's end.
enum class PreviewEnd { AnotherPick, Closed, ClosedAndDeleted };

// Gives the trace label for each case. The return after the switch keeps every path returning a
// value.
const char* NameOf(PreviewEnd e) {
    switch (e) {
    case PreviewEnd::AnotherPick: return "another pick";
    case PreviewEnd::Closed: return "the dialog closed and kept";
    case PreviewEnd::ClosedAndDeleted: return "the dialog closed and deleted";
    }
    return "?";
}

// A large picture's decode is held after its first read: a new pick, and the dialog's close and
// end, go on without it, and once let go it gives up at its next read.
TEST_F(OpenDialogs, PreviewDecodeStopsAndIsNotWaitedFor) {
    // For each way a preview can end, a large picture's decode is held at its first read. The test
    // checks that the dialog never waits for it and that, once released, it ends as stopped.
    WriteJpeg("big.jpg", 3000, 2000);
    WriteJpeg("small.jpg", 64, 48, qRgb(20, 20, 230));
    for (const PreviewEnd how : {PreviewEnd::AnotherPick, PreviewEnd::Closed, PreviewEnd::ClosedAndDeleted}) {
        SCOPED_TRACE(NameOf(how));
        const bool pickAnother = how == PreviewEnd::AnotherPick;
        // Each case needs a new gate because a gate never returns to Waiting after its hold.
        const auto shared = std::make_shared<ReadGate>();
        ReadGate& gate = *shared;
        auto dlg = std::make_unique<TOpImgDlg>(nullptr, ctx.get());
        dlg->WatchPreview(gate.Watch());
        QString file;
        RunModal(*dlg, [&] {
            Pick(*dlg, File("big.jpg"));
            ASSERT_TRUE(WaitFor([&] { return gate.Held(); })) << "the preview's decode never read";
            // In the two close cases the script returns while the decode is still held, and
            // RunModal then closes the dialog.
            if (!pickAnother) return;  // closed by RunModal
            Pick(*dlg, File("small.jpg"));
            ASSERT_TRUE(WaitFor([&] { return !dlg->PreviewPending(); }));
            EXPECT_EQ(dlg->NameText(), "small.jpg");
            EXPECT_EQ(dlg->SizeText(), "64 x 48");
            EXPECT_GT(qBlue(dlg->PreviewShown().pixel(dlg->PrevW / 2, dlg->PrevH / 2)), 200);
            // The large decode is still held, so small.jpg's preview came through without waiting
            // for it.
            EXPECT_TRUE(gate.Held());
        }, [&] { return dlg->Execute(file, "Select Pattern Image", Files(), 'i', false); });
        // Only the Closed case keeps the dialog object alive. AnotherPick and ClosedAndDeleted
        // both delete it here.
        if (how != PreviewEnd::Closed) dlg.reset();
        // If the gate is no longer held, either the guard fired, meaning something waited two
        // minutes, or the decode moved on some other way. The message tells these apart.
        EXPECT_TRUE(gate.Held()) << (gate.GuardLetGo() ? "the dialog waited for the decode" : "the decode went on");
        gate.Open();
        // After Open the decode reads again and must give up, ending false with kLoadStopped.
        ASSERT_TRUE(WaitFor([&] { return gate.HeldEnd().has_value(); })) << "the held decode never ended";
        EXPECT_EQ(gate.HeldEnd(), std::make_pair(false, std::string(OrbImgUt::kLoadStopped)));
        // Only the Closed case still has a dialog to check.
        if (dlg) EXPECT_FALSE(dlg->PreviewPending());
    }
}

// A JPEG-2000 preview decodes in a child process, which the dialog's close ends, whether or not
// the dialog object goes with it: held stopped here from its start, the child could never finish
// by itself.
TEST_F(OpenDialogs, ClosingEndsAJpeg2000PreviewsDecodingChild) {
    // Makes a 512x384 test picture and saves it as JP2 bytes for the dialog to preview.
    const std::unique_ptr<OrbImgUt::TDibImg> picture = grainy::Photo(512, 384);
    ASSERT_TRUE(picture);
    const std::vector<uint8_t> jp2 = grainy::Saved(*picture, OrbImgUt::ImgType::Jp2);
    ASSERT_FALSE(jp2.empty());
    Touch(File("photo.jp2"), QByteArray(reinterpret_cast<const char*>(jp2.data()), qsizetype(jp2.size())));

    struct Seen {
        std::mutex mutex;
        int child = 0;
        std::optional<std::pair<bool, std::string>> end;
    };
    const auto seen = std::make_shared<Seen>();
    TOpImgDlg::PreviewWatch watch;
    // The child is stopped with SIGSTOP before its pid is recorded, so it can never finish on its
    // own. Only the dialog's close can end this decode.
    watch.child = [seen](int pid) {
        kill(pid, SIGSTOP);
        const std::lock_guard lock(seen->mutex);
        seen->child = pid;
    };
    watch.ended = [seen](bool ok, const std::string& why) {
        const std::lock_guard lock(seen->mutex);
        seen->end = std::make_pair(ok, why);
    };
    // The test reads the shared record only under its mutex, because the callbacks write it from
    // the decode's thread.
    const auto child = [&] {
        const std::lock_guard lock(seen->mutex);
        return seen->child;
    };
    const auto end = [&] {
        const std::lock_guard lock(seen->mutex);
        return seen->end;
    };

    for (const PreviewEnd how : {PreviewEnd::Closed, PreviewEnd::ClosedAndDeleted}) {
        SCOPED_TRACE(NameOf(how));
        {
            // The watch and its record are reused across the cases, so they are cleared first.
            const std::lock_guard lock(seen->mutex);
            seen->child = 0;
            seen->end.reset();
        }
        auto dlg = std::make_unique<TOpImgDlg>(nullptr, ctx.get());
        dlg->WatchPreview(watch);
        QString file;
        RunModal(*dlg, [&] {
            Pick(*dlg, File("photo.jp2"));
            // Waiting for either a child or an end means a decode that ended without any child
            // fails the next assert at once instead of timing out here.
            ASSERT_TRUE(WaitFor([&] { return child() != 0 || end(); })) << "the decode never began";
            ASSERT_NE(child(), 0) << "no child process decoded the preview";
            EXPECT_FALSE(end()) << "the decode ended while its child was held";
        }, [&] { return dlg->Execute(file, "Select Pattern Image", Files(), 'i', false); });
        if (how == PreviewEnd::ClosedAndDeleted) dlg.reset();
        // The end must arrive after the close, even in the Closed case where the dialog object
        // lives on.
        const bool ended = WaitFor([&] { return end().has_value(); });
        const int pid = child();
        EXPECT_TRUE(ended) << "the decode never ended";
        EXPECT_EQ(end(), std::make_pair(false, std::string(OrbImgUt::kLoadStopped)));
        // Its load waits for it once killed; never left behind, held stopped, when the test fails.
        if (pid) {
            // The child counts as ended once its stat can no longer be read or it reports that it
            // is not alive.
            EXPECT_TRUE(WaitFor([&] {
                const std::optional<ProcStat> s = ReadProcStat(pid_t(pid));
                return !s || !s->Alive();
            })) << "the decoding child was not ended";
            // If the decode never ended, the stopped child is killed so that it is not left
            // behind.
            if (!ended) kill(pid, SIGKILL);
        }
    }
}

// SkipMeta is set for as long as a TOpImgDlg exists and is cleared again when the dialog goes.
TEST_F(OpenDialogs, SkipsMetadataWhileItExists) {
    ASSERT_FALSE(ctx->SkipMeta);
    {
        TOpImgDlg dlg(nullptr, ctx.get());
        EXPECT_TRUE(ctx->SkipMeta);
    }
    EXPECT_FALSE(ctx->SkipMeta);
}

// Unticking Show Preview makes the next pick show black with empty name and size labels. The
// setting is written to the store when the dialog is destroyed, and a reopened context starts the
// next dialog unticked.
TEST_F(OpenDialogs, UntickedShowPreviewGivesBlackAndIsStoredAtOnce) {
    WriteJpeg("small.jpg", 64, 48);
    WriteJpeg("other.jpg", 64, 48);
    ASSERT_TRUE(ctx->ImgOpts.ShowPreview());
    {
        TOpImgDlg dlg(nullptr, ctx.get());
        QString file;
        RunModal(dlg, [&] {
            auto* box = dlg.findChild<QCheckBox*>();
            ASSERT_TRUE(box && box->isChecked());
            Pick(dlg, File("other.jpg"));
            ASSERT_TRUE(WaitFor([&] { return !dlg.PreviewPending() && dlg.NameText() == "other.jpg"; }));
            // Before unticking, a real picture is shown and not black.
            EXPECT_FALSE(Same(dlg.PreviewShown(), 0x000000));
            box->setChecked(false);
            Pick(dlg, File("small.jpg"));
            ASSERT_TRUE(WaitFor([&] { return !dlg.PreviewPending(); }));
            EXPECT_TRUE(Same(dlg.PreviewShown(), 0x000000));
            EXPECT_EQ(dlg.NameText(), "");
            EXPECT_EQ(dlg.SizeText(), "");
        }, [&] { return dlg.Execute(file, "Select Pattern Image", Files(), 'i', false); });
    }
    // Written when the dialog went, not only when the context goes.
    const std::optional<QByteArray> stored = StoredOpts();
    ASSERT_TRUE(stored);
    EXPECT_EQ(uint8_t(stored->at(TImgOptsRec::kShowPreview)), 0);

    const auto next = Reopen();
    EXPECT_FALSE(next->ImgOpts.ShowPreview());
    TOpImgDlg dlg(nullptr, next.get());
    QString file;
    RunModal(dlg, [&] {
        EXPECT_FALSE(dlg.findChild<QCheckBox*>()->isChecked());
        Pick(dlg, File("small.jpg"));
        ASSERT_TRUE(WaitFor([&] { return !dlg.PreviewPending(); }));
        EXPECT_TRUE(Same(dlg.PreviewShown(), 0x000000));
    }, [&] { return dlg.Execute(file, "Select Pattern Image", Files(), 'i', false); });
}

// With multiple selection, two quoted names fill SelFiles, and file takes the second name. A
// single name leaves SelFiles empty in either mode. A name that does not exist is still accepted.
TEST_F(OpenDialogs, SelectionListsFolderAndNames) {
    Touch(File("a.jpg"));
    Touch(File("b.jpg"));
    const struct {
        bool multiple;
        QString typed;
        QString file;
        QStringList files;
    } cases[] = {
        {true, "\"a.jpg\" \"b.jpg\"", File("b.jpg"), {File("a.jpg"), File("b.jpg")}},
        {true, "a.jpg", File("a.jpg"), {}},
        {false, "a.jpg", File("a.jpg"), {}},
        {false, "new.jpg", File("new.jpg"), {}},  // an open dialog takes a name that does not exist
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TOpImgDlg dlg(nullptr, ctx.get());
        QString file;
        const bool ok = RunModal(dlg, [&] {
            dlg.NameBox()->setText(c.typed);
            dlg.accept();
        }, [&] { return dlg.Execute(file, "Select Pattern Image", Files(), 'i', c.multiple); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(dlg.SelFiles, c.files);
    }
}

// A 40000-character initial name is cut to 4095 characters for a single selection and to 32767 for
// a multiple one. Cancelling leaves the caller's string untouched.
TEST_F(OpenDialogs, InitialNameIsCutToItsBuffer) {
    const QString longName = QString(40000, 'n');
    const struct {
        bool multiple;
        int room;
    } cases[] = {{false, 4095}, {true, 32767}};
    for (const auto& c : cases) {
        TOpImgDlg dlg(nullptr, ctx.get());
        QString file = longName;
        RunModal(dlg, [&] { EXPECT_EQ(dlg.NameBox()->text().size(), c.room); },
                 [&] { return dlg.Execute(file, "Select Pattern Image", Files(), 'i', c.multiple); });
        EXPECT_EQ(file, longName) << "a cancelled dialog changes nothing";
    }
}

// TOpFileDlg shows the caller's title and filter, with the pattern matched in either case, so
// photo.jpg is not listed. HookWnd stays null. The bare initial name comes back as a full path
// inside Files().
TEST_F(OpenDialogs, OpenFileHasTheCallersFilterAndNoPanel) {
    Touch(File("show.tvb"));
    Touch(File("photo.jpg"));
    TOpFileDlg dlg(nullptr, ctx.get());
    QString file = "show.tvb";
    const bool ok = RunModal(dlg, [&] {
        EXPECT_EQ(dlg.windowTitle(), "Select Tavro Album");
        EXPECT_EQ(dlg.nameFilters(), QStringList{"Tavro Albums [.tvb] (*.[tT][vV][bB])"});
        EXPECT_EQ(dlg.HookWnd, nullptr);
        EXPECT_TRUE(WaitFor([&] { return Listed(dlg) == std::set<QString>{"show.tvb"}; }));
        dlg.accept();
    }, [&] { return dlg.Execute(file, "Select Tavro Album", Files(), "Tavro Albums [.tvb]", "*.tvb", false); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(file, File("show.tvb"));
}

// A short video: its preview is the poster frame, with the frame's size.
TEST_F(OpenDialogs, VideoPreviewsItsPosterFrame) {
    // Encodes thirty red 64x48 frames at 10 per second as JPEG inside an AVI. It waits up to 60
    // seconds for end-of-stream or an error, and sets the pipeline to the NULL state before
    // releasing it.
    ASSERT_TRUE(platform::InitMedia());
    GError* err = nullptr;
    GstElement* pipe = gst_parse_launch(
        "videotestsrc num-buffers=30 pattern=red ! video/x-raw,width=64,height=48,framerate=10/1 "
        "! videoconvert ! jpegenc ! avimux ! filesink name=sink", &err);
    ASSERT_TRUE(pipe && !err);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipe), "sink");
    // The sink's location is set before the pipeline plays, using Qt's local 8-bit encoding of the
    // file name.
    g_object_set(sink, "location", QFile::encodeName(File("clip.avi")).constData(), nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipe, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipe);
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool encoded = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipe, GST_STATE_NULL);
    gst_object_unref(pipe);
    ASSERT_TRUE(encoded);

    // The poster frame should be red and the size label should give the frame's 64 x 48.
    TOpImgDlg dlg(nullptr, ctx.get());
    QString file;
    RunModal(dlg, [&] {
        Pick(dlg, File("clip.avi"));
        ASSERT_TRUE(WaitFor([&] { return !dlg.PreviewPending() && !dlg.NameText().isEmpty(); }));
        EXPECT_EQ(dlg.NameText(), "clip.avi");
        EXPECT_EQ(dlg.SizeText(), "64 x 48");
        const QImage& shown = dlg.PreviewShown();
        EXPECT_TRUE(NearRed(shown.pixel(shown.width() / 2, shown.height() / 2)));
    }, [&] { return dlg.Execute(file, "Select Video File", Files(), 'v', false); });
}

}  // namespace
