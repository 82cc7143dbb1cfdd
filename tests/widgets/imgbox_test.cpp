/*
 * Tests ObImgBox by rendering it with grab() and reading back pixels. Each test gets a fresh
 * fixture: a temporary folder holding the configuration store behind an image context, and a 40 by
 * 20 box with a green background wired to that context. Pictures are built in memory as two
 * coloured halves, so one pixel tells whether the picture, a margin or the background is shown.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "widgets/ObImgBox.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "platform/config_store.h"
#include "tests/widgets/look_fixture.h"

namespace {

const QColor kRed(200, 0, 0), kBlue(0, 0, 200), kGreen(0, 150, 0);

// A picture whose left half is one colour and right half another.
std::unique_ptr<OrbImgUt::TDibImg> Picture(int w, int h, const QColor& left, const QColor& right) {
    auto img = std::make_unique<OrbImgUt::TDibImg>();
    EXPECT_TRUE(img->CreateDib(w, h, 0, 0));
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img->TopRow(y);
        for (int x = 0; x < w; ++x) {
            const QColor& c = x < w / 2 ? left : right;
            // Each pixel takes three bytes, blue first and red last.
            row[3 * x] = uint8_t(c.blue());
            row[3 * x + 1] = uint8_t(c.green());
            row[3 * x + 2] = uint8_t(c.red());
        }
    }
    return img;
}

class ImgBoxTest : public LookTest {
protected:
    // The store and context point at the temporary folder, so the context's settings stay out of
    // the user's own. The members are declared in the order these initialisers need: dir, store,
    // ctx, box.
    ImgBoxTest() : store(platform::ConfigPaths::InFolder(dir.path())), ctx(store, "Orbanel\\WidgetTest", dir.path()) {
        box.resize(40, 20);
        box.DefBkg = kGreen;
        box.ImgCtx = &ctx;
    }
    // Renders the box afresh on every call, so each read sees any property set since the last.
    QColor At(int x, int y) { return box.grab().toImage().pixelColor(x, y); }

    QTemporaryDir dir;
    platform::ConfigStore store;
    OrbImgUt::TImgCtx ctx;
    ObImgBox box;
};

TEST_F(ImgBoxTest, PictureOfTheBoxSizeIsCopiedOneToOne) {
    box.SetImage(Picture(40, 20, kRed, kBlue).get());
    EXPECT_EQ(At(0, 0), kRed);
    EXPECT_EQ(box.ShownSize(), QSize(40, 20));
    EXPECT_EQ(At(19, 19), kRed);
    EXPECT_EQ(At(20, 0), kBlue);
    EXPECT_EQ(At(39, 19), kBlue);
}

TEST_F(ImgBoxTest, LargerPictureIsFittedAndCentredWithBlackMargins) {
    box.resize(20, 20);
    box.SetImage(Picture(80, 40, kRed, kRed).get());  // fitted: 20 x 10 at y 5
    // 80 by 40 shrinks by 4 to 20 by 10, centred with (20 - 10) / 2 = 5 black rows above, so rows
    // 5 to 14 are red and rows 2 and 16 black.
    EXPECT_EQ(At(10, 2), QColor(Qt::black));
    EXPECT_EQ(At(10, 5), kRed);
    EXPECT_EQ(At(10, 14), kRed);
    EXPECT_EQ(At(10, 16), QColor(Qt::black));

    // Stretch needs no new SetImage: the next grab fills the whole 20 by 20 box.
    box.Stretch = true;
    EXPECT_EQ(At(10, 1), kRed);
    EXPECT_EQ(At(10, 18), kRed);
}

TEST_F(ImgBoxTest, WithoutPictureOrContextShowsItsBackground) {
    EXPECT_EQ(At(5, 5), kGreen);
    box.SetImage(Picture(40, 20, kRed, kRed).get());
    box.ImgCtx = nullptr;
    EXPECT_EQ(At(5, 5), kGreen);
}

TEST_F(ImgBoxTest, KeepsShowingThePictureAfterTheCallerDeletesIt) {
    auto img = Picture(40, 20, kRed, kBlue);
    box.SetImage(img.get());
    // The caller's picture is gone before the first grab, so the red drawn here comes from the
    // box's own hold on it.
    img.reset();
    EXPECT_EQ(At(5, 5), kRed);
    box.SetImage(nullptr);
    EXPECT_EQ(At(5, 5), kGreen);
}

TEST_F(ImgBoxTest, NameIsDrawnOverTheBox) {
    box.resize(120, 40);
    box.DefBkg = Qt::black;
    box.Name = "Vary By Gallery";
    box.NameColor = QColor(255, 255, 0);
    const QImage without = box.grab().toImage();
    box.ShowName = true;
    const QImage with = box.grab().toImage();
    int yellow = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QColor c = with.pixelColor(x, y);
            yellow += c.red() > 100 && c.green() > 100 && c.blue() < 40;
        }
    EXPECT_GT(yellow, 10);
    EXPECT_NE(without, with);
}

TEST_F(ImgBoxTest, ScaleBoxScalesAndRecordsTheShownSize) {
    SetLook('W', 'e');
    box.SetBaseRect(10, 20, 100, 30);
    box.ScaleBox();
    // At size 'e', x and width come out exactly doubled, while y and height come out at 41 and 62.
    EXPECT_EQ(box.geometry(), QRect(20, 41, 200, 62));
    EXPECT_EQ(box.ShownSize(), QSize(200, 62));
}

class PressSink : public QWidget {
public:
    std::vector<std::pair<QEvent::Type, Qt::MouseButton>> events;

protected:
    void mousePressEvent(QMouseEvent* e) override { events.emplace_back(e->type(), e->button()); }
    void mouseReleaseEvent(QMouseEvent* e) override { events.emplace_back(e->type(), e->button()); }
};

TEST_F(ImgBoxTest, PassesPressesOnAndARightPressAsALeftOne) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    auto send = [&](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent e(type, QPointF(3, 4), box.mapToGlobal(QPointF(3, 4)), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &e);
    };
    send(QEvent::MouseMove, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    PressSink sink;
    box.Fwd = &sink;
    // With Fwd set, the right press reaches the sink as a left press, and the release is passed on
    // as sent.
    send(QEvent::MouseButtonPress, Qt::RightButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton);
    using Ev = std::pair<QEvent::Type, Qt::MouseButton>;
    EXPECT_EQ(sink.events, (std::vector<Ev>{{QEvent::MouseButtonPress, Qt::LeftButton},
                                            {QEvent::MouseButtonRelease, Qt::LeftButton}}));
}

}  // namespace
