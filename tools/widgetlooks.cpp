// Renders one of each widget in each look, and every OrbPix picture, on one sheet to be looked at:
// widgetlooks OUT.png
#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

#include "widgets/ObButton.h"
#include "widgets/ObDrop.h"
#include "widgets/ObEditBox.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObImgBox.h"
#include "widgets/ObLook.h"
#include "widgets/ObOpt.h"
#include "widgets/ObSep.h"
#include "widgets/ObSlider.h"
#include "widgets/ObTitleBox.h"
#include "widgets/OrbPix.h"
#include "imglib/elide_text.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "platform/config_store.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"widgetlooks OUT.png"};
const QColor kCaptionPaper(36, 36, 36);

// A sunset of 90 x 60 pixels: sky blending into orange above a dark ground.
std::unique_ptr<OrbImgUt::TDibImg> Sunset() {
    auto img = std::make_unique<OrbImgUt::TDibImg>();
    img->CreateDib(90, 60, 0, 0);
    for (int y = 0; y < 60; ++y) {
        uint8_t* row = img->TopRow(y);
        for (int x = 0; x < 90; ++x) {
            // The ground line steps down one row every 6 columns and repeats every 30 columns: x =
            // 0..5 puts ground below row 40, and x = 24..29 puts it below row 44. Above the line,
            // the first channel falls by 3 per row while the other two rise by 1 and 4.
            const bool ground = y > 40 + (x % 30) / 6;
            row[3 * x] = uint8_t(ground ? 30 : 200 - 3 * y);
            row[3 * x + 1] = uint8_t(ground ? 60 : 120 + y);
            row[3 * x + 2] = uint8_t(ground ? 30 : 80 + 4 * y);
        }
    }
    return img;
}

// A small dialog in the manner of the configuration windows.
class Sample : public ObPanel {
public:
    // Builds the dialog at base coordinates, then scales and colours it from the current global
    // look. ObSetLook must therefore be called before each Sample is made, and look only picks
    // which colouring is applied at the end.
    Sample(char look, OrbImgUt::TImgCtx& ctx) {
        SetBaseRect(0, 0, 380, 250);
        box = new ObTitleBox(this);
        box->SetBaseRect(8, 8, 364, 200);
        box->SetTitle(" Slide Show Type ", kCaptionPaper, QColor(202, 181, 151), 2, 1);
        box->SetFrame(ObFrame::ThinOutset);

        auto* radio = new ObOpt("Album Pages", box);
        radio->SetBaseRect(12, 24, 96, 17);
        radio->SetSwitchImage(true);
        radio->setChecked(true);
        auto* check = new ObOpt("Loop", box);
        check->SetBaseRect(112, 24, 60, 17);
        check->setChecked(true);
        auto* off = new ObOpt("Random", box);
        off->SetBaseRect(176, 24, 70, 17);

        auto* label = new ObText("Sequence", box);
        label->SetBaseRect(12, 48, 70, 14);
        auto* drop = new ObDrop(box);
        drop->SetBaseRect(12, 62, 152, 21);
        drop->SetColors(Qt::black, QColor(171, 171, 171), ObLook().ObStdFont);
        drop->SetFrame(ObFrame::Inset);
        drop->AddItem(0, "Sequential - Begin Start");
        drop->AddItem(1, "Random");
        auto* secs = new ObText("Show Secs", box);
        secs->SetBaseRect(170, 48, 60, 14);
        secs->SetAlign(ObAlignCenter);
        auto* number = new ObEditNo(box);
        number->SetBaseRect(180, 62, 40, 21);
        number->SetValue(-25);
        auto* sep = new ObSep(box);
        sep->SetBaseRect(236, 44, 2, 44);

        auto* picture = new ObImgBox(box);
        picture->SetBaseRect(248, 40, 50, 48);
        picture->SetFrame(ObFrame::ThinOutset);
        picture->ImgCtx = &ctx;
        picture->SetImage(Sunset().get());
        auto* named = new ObImgBox(box);
        named->SetBaseRect(302, 40, 56, 48);
        named->SetFrame(ObFrame::ThinOutset);
        named->ImgCtx = &ctx;
        named->Name = "Vary By Photo";
        named->NameColor = QColor(171, 202, 171);
        named->ShowName = true;

        auto* path = new ObText(box);
        path->SetBaseRect(12, 92, 200, 18);
        path->SetFrame(ObFrame::ThinInset);
        path->SetAlign(ObAlignCenter);
        path->SetInk(Qt::black);
        path->SetPaper(QColor(171, 171, 171), true);
        // The long path is cut to 196 pixels in the standard font, keeping its first three
        // characters, "..." and as much of its end as fits inside the 200-pixel box.
        path->SetText(ElideText("/home/someone/Pictures/Albums/Summer holidays 2023/beach.tvb", 196,
                                ObLook().ObStdFont));
        auto* notes = new ObEditBox(box);
        notes->SetBaseRect(12, 116, 200, 76);
        notes->setPlainText("Notes of the album, in the box's own colours, wrapping over lines.");
        notes->selectAll();

        auto* slider = new ObSlider(box);
        slider->SetBaseRect(220, 96, 136, 18);
        slider->setRange(0, 200);
        slider->setValue(70);

        const char* images[] = {"VidPlyOn", "VidStop", "VidReset", "leftRnBRB", "rightRnBRB"};
        // Five image buttons, each 22 pixels wide, are placed 24 pixels apart at x = 220, 244,
        // 268, 292 and 316.
        for (int i = 0; i < 5; ++i) {
            auto* b = new ObButton(box);
            b->SetBaseRect(220 + i * 24, 120, 22, 20);
            b->SetImage(images[i], i < 3 ? 'W' : 'M');
            b->SetColors(QColor(85, 187, 187), Qt::black, QColor(111, 44, 44), QColor(33, 66, 101));
        }
        auto* gal = new ObButton("Gallery Options", box);
        gal->SetBaseRect(220, 146, 120, 22);
        gal->SetColors(QColor(55, 151, 181), Qt::black, QColor(111, 44, 44), QColor(33, 66, 101));
        auto* pushed = new ObButton("Pushed", box);
        pushed->SetBaseRect(220, 172, 60, 22);
        pushed->SetColors(QColor(222, 101, 101), Qt::black, QColor(111, 44, 44), QColor(33, 66, 101));
        pushed->setDown(true);
        auto* disabled = new ObButton("Off", box);
        disabled->SetBaseRect(284, 172, 56, 22);
        disabled->SetColors(QColor(202, 202, 101), Qt::black, QColor(111, 44, 44), QColor(33, 66, 101));
        disabled->setEnabled(false);

        buttons = new ObPanel(this);
        buttons->SetBaseRect(8, 216, 364, 26);
        const char* names[] = {"Save", "Cancel", "Help"};
        const QColor inks[] = {QColor(101, 141, 222), QColor(222, 101, 101), QColor(101, 222, 141)};
        for (int i = 0; i < 3; ++i) {
            auto* b = new ObButton(names[i], buttons);
            // The buttons sit at x = 0, 122 and 244 across the 364-pixel strip, each with a bold
            // copy of the standard font.
            b->SetBaseRect(i * 122, 2, 60, 22);
            QFont f = ObLook().ObStdFont;
            f.setBold(true);
            b->setFont(f);
            b->SetColors(inks[i], Qt::black, QColor(111, 44, 44), QColor(33, 66, 101));
        }

        // Base rectangles are set for size 'n'. With any other size letter, the dialog, the title
        // box and the button strip rescale their layouts, and the two picture boxes rescale
        // themselves.
        if (ObLook().ObSizeCh != 'n') {
            ScaleLayout(true);
            box->ScaleLayout(true);
            buttons->ScaleLayout(true);
            for (ObImgBox* b : {picture, named}) b->ScaleBox();
        }
        // The 'S' and 'C' looks recolour all three panels, while any other look only darkens the
        // dialog's background.
        if (look == 'S') {
            for (ObPanel* p : {static_cast<ObPanel*>(this), static_cast<ObPanel*>(box), buttons})
                p->ApplyLookS(SColorFace());
        } else if (look == 'C') {
            for (ObPanel* p : {static_cast<ObPanel*>(this), static_cast<ObPanel*>(box), buttons})
                p->ApplyLookC(ObLook().ObLookColor1);
        } else {
            Bkg = QColor(24, 24, 24);
        }
    }
    // These are the title box and the button strip, the inner panels that are scaled and
    // recoloured along with the dialog.
    ObTitleBox* box;
    ObPanel* buttons;
};

// Places every OrbPix picture in a grid 17 cells across, at column i % 17 and row i / 17. Each
// cell is 40 * zoom / 2 pixels square, which is 60 at zoom 3. Each picture is drawn at zoom / 2 of
// its own size over a grey fill of the same rectangle.
QImage IconSheet(int zoom) {
    const int cell = 40 * zoom / 2;
    QImage sheet(cell * 17, cell * 3, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(24, 24, 24));
    QPainter p(&sheet);
    for (int i = 0; i < OrbPix::kCount; ++i) {
        const QImage& img = OrbPix::Get(i);
        const QRect target((i % 17) * cell, (i / 17) * cell, img.width() * zoom / 2, img.height() * zoom / 2);
        p.fillRect(target, QColor(60, 60, 60));
        p.drawImage(target, img);
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    // The offscreen platform is used only when none was chosen, so a display can still be asked
    // for through QT_QPA_PLATFORM.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || tooluse::AnyOption(args)) return tooluse::Wrong(kUsage);
    // The settings store and image context live in a temporary folder that is removed when dir is
    // destroyed at the end of main, so the user's own settings are not used.
    QTemporaryDir dir;
    platform::ConfigStore store(platform::ConfigPaths::InFolder(dir.path()));
    OrbImgUt::TImgCtx ctx(store, "Orbanel\\WidgetTest", dir.path());
    std::vector<QImage> shots;
    // Three looks are shown at size 'n' and look 'W' at size 'e'. ObSetLook comes first because
    // Sample reads the global look while it is being built.
    const std::pair<char, char> looks[] = {{'W', 'n'}, {'S', 'n'}, {'C', 'n'}, {'W', 'e'}};
    for (const auto& [look, size] : looks) {
        ObSetLook(look, size, false, true, QColor(120, 110, 90), QColor(20, 20, 60), QColor(200, 190, 160));
        Sample sample(look, ctx);
        // Sizes the dialog to its base rectangle as ObScaleRect gives it for the current size, and
        // only then grabs it.
        sample.resize(ObScaleRect(sample.BaseRect).size());
        shots.push_back(sample.grab().toImage());
    }
    // A fifth shot uses look 'S' with the third flag set and other colours; unlike the shots in
    // the loop, this Sample is grabbed without a resize.
    ObSetLook('S', 'n', true, true, QColor(0x83, 0x83, 0x83), Qt::black, QColor(0xAB, 0xAB, 0xAB));
    {
        Sample edge('S', ctx);
        shots.push_back(edge.grab().toImage());
    }
    shots.push_back(IconSheet(3));

    // The sheet is as wide as the widest shot and stacks every shot with an 8-pixel gap below
    // each, so shots 250 and 180 high need 250 + 8 + 180 + 8 = 446 rows.
    int w = 0, h = 0;
    for (const QImage& s : shots) {
        w = std::max(w, s.width());
        h += s.height() + 8;
    }
    QImage all(w, h, QImage::Format_ARGB32_Premultiplied);
    all.fill(Qt::white);
    QPainter p(&all);
    int y = 0;
    for (const QImage& s : shots) {
        p.drawImage(0, y, s);
        y += s.height() + 8;
    }
    // Painting is ended before the save, so the image is not saved while the painter is still
    // active on it.
    p.end();
    if (!all.save(args[0], "PNG")) {
        std::fprintf(stderr, "widgetlooks: cannot write %s\n", qPrintable(args[0]));
        return 1;
    }
    return 0;
}
