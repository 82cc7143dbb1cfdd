/*
 * Tests the About box, built afresh in SetUp over the core that TestCore makes: its texts and
 * size, the help link, the picture's color animation, the cursor it sets on opening, its modal
 * run, and which keys close it. OnePixel swaps in a one-pixel picture, so the effect of an
 * animation step can be read from a single pixel. Steps calls AnimStep directly in place of the
 * ticker, so a whole cycle runs at once without waiting on the timer. TearDown pops every override
 * cursor the box pushed, so a cursor set by one test never reaches the next.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include "config/TAboutTSS.h"
#include "imglib/TDibImg.h"
#include "tests/support/test_core.h"
#include "widgets/ObButton.h"
#include "widgets/ObText.h"

namespace {

using OrbImgUt::TDibImg;

// Every ObText and ObButton under the widget gives its string, so a test can look for a label
// without knowing which widget holds it.
QStringList Texts(const QWidget& w) {
    QStringList out;
    for (const ObText* t : w.findChildren<ObText*>()) out << t->Text();
    for (const ObButton* b : w.findChildren<ObButton*>()) out << b->text();
    return out;
}

// Blue, green and red of the picture's only pixel.
std::array<int, 3> Pixel(const TDibImg& img) {
    // The picture holds one pixel, so only the first three bytes of row 0 matter.
    const uint8_t* p = img.Row(0);
    return {p[0], p[1], p[2]};
}

class AboutBoxTest : public ::testing::Test {
protected:
    // A new box for each test, so a running animation or a shown window never carries over.
    void SetUp() override { about = std::make_unique<TAboutTSS>(&t.Make()); }
    // The box sets the application's cursor; the next test starts without it.
    void TearDown() override {
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    }
    // A one-pixel picture in place of the loaded one: blue 0, green 100, red 200.
    ATImgBox& OnePixel() {
        auto img = std::make_unique<TDibImg>();
        EXPECT_TRUE(img->CreateDib(1, 1, 0, 0));
        uint8_t* p = img->Row(0);
        p[0] = 0, p[1] = 100, p[2] = 200;
        // Only Shown is replaced here. Pristine still holds these values after the animation has
        // run, so the box keeps its own copy of the picture it started from.
        about->Picture->Shown = std::move(img);
        return *about->Picture;
    }
    // Each call stands for one timer tick, without the 100 ms wait between ticks.
    static void Steps(ATImgBox& box, int n) {
        for (int i = 0; i < n; ++i) box.AnimStep();
    }

    TestCore t;
    std::unique_ptr<TAboutTSS> about;
};

TEST_F(AboutBoxTest, ShowsNameVersionLinkAndPicture) {
    EXPECT_EQ(about->windowTitle(), "About Tavro Screensaver");
    EXPECT_EQ(about->size(), QSize(296, 179));
    const QStringList texts = Texts(*about);
    for (const char* s : {"Tavro Screensaver", "Version 4.4", "Web Site:", "Done", "Help pages"})
        EXPECT_TRUE(texts.contains(s)) << s;
    // The loaded picture must be present, 256 pixels wide, and not animating until something asks
    // it to.
    ASSERT_TRUE(about->Picture->Shown);
    EXPECT_EQ(about->Picture->Shown->Width(), 256);
    EXPECT_FALSE(about->Picture->Running());
}

// The link opens the help the program carries in its resources, wherever the program was built or
// installed: nothing outside the executable is needed.
TEST_F(AboutBoxTest, LinkOpensTheProgramsOwnHelp) {
    // The help is closed before the click, so an open help window afterwards can only come from
    // the link.
    ASSERT_FALSE(t.help.IsOpen());
    about->Link->click();
    ASSERT_TRUE(t.help.IsOpen());
    QTextBrowser* page = t.help.Window();
    EXPECT_EQ(page->source(), QUrl("qrc:/help/Sld600.htm"));
    EXPECT_EQ(page->documentTitle(), "Tavro Screensaver Configuration");
    EXPECT_FALSE(page->toPlainText().contains("not available"));
}

TEST_F(AboutBoxTest, AnimationStepsFoldTheChannels) {
    ATImgBox& box = OnePixel();
    box.ToggleAnimation();
    ASSERT_TRUE(box.Running());
    EXPECT_TRUE(box.Ticker().isActive());
    // At 100 ms a tick, the 384 steps of a cycle last 38.4 s when the ticker drives them.
    EXPECT_EQ(box.Ticker().interval(), 100);

    Steps(box, 10);  // step 11: phase 0, position 10, offsets 80, 20, 40
    EXPECT_EQ(box.Step(), 11);
    EXPECT_EQ(Pixel(*box.Shown), (std::array<int, 3>{97, 137, 32}));
    Steps(box, 189);  // step 200: phase 1, position 71, offsets 142, 29, 58
    EXPECT_EQ(box.Step(), 200);
    EXPECT_EQ(Pixel(*box.Shown), (std::array<int, 3>{130, 143, 20}));
    // The loaded picture is kept apart and never changes.
    EXPECT_EQ(Pixel(*box.Pristine), (std::array<int, 3>{0, 100, 200}));
}

TEST_F(AboutBoxTest, StopsItselfAfterOneCycleWithThePictureRestored) {
    ATImgBox& box = OnePixel();
    box.ToggleAnimation();
    // The toggle leaves Step at 1 and each tick adds one, so after 383 ticks Step is 384 and the
    // next tick ends the cycle.
    Steps(box, 383);
    EXPECT_TRUE(box.Running());
    EXPECT_NE(Pixel(*box.Shown), (std::array<int, 3>{0, 100, 200}));
    box.AnimStep();
    EXPECT_FALSE(box.Running());
    EXPECT_FALSE(box.Ticker().isActive());
    EXPECT_EQ(Pixel(*box.Shown), (std::array<int, 3>{0, 100, 200}));
    // A tick that arrives after the stop changes nothing.
    box.AnimStep();
    // The stop puts the counter back to 1, and the late tick does not move it.
    EXPECT_EQ(box.Step(), 1);
    EXPECT_EQ(Pixel(*box.Shown), (std::array<int, 3>{0, 100, 200}));
}

TEST_F(AboutBoxTest, ClicksStartAndStopAndTheCycleGoesOnWhereItStood) {
    ATImgBox& box = OnePixel();
    const auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), box.mapToGlobal(QPointF(50, 50)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&box, &press);
    };
    click();
    EXPECT_TRUE(box.Running());
    Steps(box, 5);
    click();
    EXPECT_FALSE(box.Running());
    // Starting at 1, five ticks bring Step to 6. The stopping click keeps that value rather than
    // resetting it.
    EXPECT_EQ(box.Step(), 6);
    const std::array<int, 3> frozen = Pixel(*box.Shown);
    box.AnimStep();  // stopped: nothing moves
    EXPECT_EQ(Pixel(*box.Shown), frozen);
    click();
    box.AnimStep();
    // Step is 7, not 2: after the restart the cycle goes on from 6.
    EXPECT_EQ(box.Step(), 7);
    // Ticks count on too: the 384th since the first click ends the cycle.
    Steps(box, 377);
    EXPECT_TRUE(box.Running());
    box.AnimStep();
    EXPECT_FALSE(box.Running());
}

TEST_F(AboutBoxTest, WithoutAPictureTheAnimationCannotStart) {
    about->Picture->Shown.reset();
    about->Picture->ToggleAnimation();
    EXPECT_FALSE(about->Picture->Running());
    EXPECT_FALSE(about->Picture->Ticker().isActive());
}

TEST_F(AboutBoxTest, OpeningPutsTheHandPointerOnThePicture) {
    about->show();
    const QRect box(about->Picture->mapToGlobal(QPoint(0, 0)), about->Picture->size());
    // The point lies 16 pixels inside the picture's right edge, at half its height. For a picture
    // at x 0 and 256 wide, right() is 255, so x is 240.
    EXPECT_EQ(QCursor::pos(), QPoint(box.right() + 1 - 16, box.top() + box.height() / 2));
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    about->hide();
    // Hiding switches the override cursor to the arrow instead of removing it, which is why
    // TearDown empties the stack.
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
}

TEST_F(AboutBoxTest, RunsModallyUntilDone) {
    QWidget owner;
    bool pressed = false;
    // A zero-delay timer fires only once RunAbout's modal loop is running, so the box is the
    // active modal widget by then. pressed shows that the press came from inside that loop.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TAboutTSS*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->DoneButton->click();
        pressed = true;
    });
    RunAbout(&owner, *t.core);
    EXPECT_TRUE(pressed);
}

TEST_F(AboutBoxTest, EnterClosesOtherKeysDoNot) {
    about->show();
    // Escape, Space and A each reach the box as key presses, and none of them hides it.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Space), int(Qt::Key_A)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(about.get(), &press);
        EXPECT_TRUE(about->isVisible()) << key;
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(about.get(), &enter);
    EXPECT_FALSE(about->isVisible());
}

}  // namespace
