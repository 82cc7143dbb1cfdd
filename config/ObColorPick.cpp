/*
 * Keeps one colour, m_color, and shows it in four views: the OCPBox palette, a ramp, a wheel and
 * three channel fields, plus a preview. Each way in writes m_color first and then calls ShowColor,
 * which pushes it back out to every view. The ways in are a palette click passed on through
 * LeftDown, a ramp or wheel action, and a field edit through Select. A palette click only sets
 * Selected and the Picked flag, and the owner's LeftDown consumes that flag. RunColorPick runs the
 * dialog modally and returns m_color only when Select ends it.
 */
#include "config/ObColorPick.h"

#include <QMouseEvent>
#include <QPainter>

#include "config/color_controls.h"
#include "platform/prompt.h"
#include "widgets/ObButton.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObLook.h"
#include "widgets/ObText.h"

namespace {

// Row 0 of the palette holds 18 fixed colours, one per column, including pure black, white and
// yellow.
constexpr std::array<QRgb, OCPBox::kColumns> kPickStdColors{
    qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(255, 0, 0),     qRgb(255, 0, 255),   qRgb(128, 0, 255),
    qRgb(0, 0, 128),     qRgb(0, 0, 255),     qRgb(0, 255, 255),   qRgb(0, 128, 128),   qRgb(0, 128, 0),
    qRgb(0, 255, 0),     qRgb(128, 128, 0),   qRgb(255, 255, 0),   qRgb(255, 255, 192), qRgb(128, 128, 128),
    qRgb(192, 192, 192), qRgb(224, 224, 224), qRgb(255, 255, 255),
};

// Compares red, green and blue only, so alpha never stops a palette cell from matching the
// selected colour.
bool SameRgb(const QColor& a, const QColor& b) { return (a.rgb() & RGB_MASK) == (b.rgb() & RGB_MASK); }

int Component(const QColor& c, int index) { return index == 0 ? c.red() : index == 1 ? c.green() : c.blue(); }

QColor WithComponent(QColor c, int index, int v) {
    if (index == 0) c.setRed(v);
    else if (index == 1) c.setGreen(v);
    else c.setBlue(v);
    return c;
}

const char* const kInvalid[3] = {"Invalid Red value! (0 - 255)", "Invalid Green value! (0 - 255)",
                                 "Invalid Blue value! (0 - 255)"};

}  // namespace

OCPBox::OCPBox(ObColorPick* owner, int cellSize, QWidget* parent)
    : ObPanel(parent), Owner(owner), CellSize(cellSize) {}

QColor OCPBox::CellColor(int i) {
    if (i < 0 || i >= kCells) return Qt::black;
    if (i < kColumns) return QColor(kPickStdColors[size_t(i)]);
    if (i < 2 * kColumns) {
        // Row 1 (cells 18 to 35) is a grey ramp without the ends already in row 0: cell 18 gives
        // 255/20 = 12, and cell 35 gives 18*255/20 = 229.
        const int g = (i - 17) * 255 / 20;
        return {g, g, g};
    }
    // Rows 2 to 13 form a 12 by 18 grid. e is the row within it (0..11) and k the column (0..17).
    // Red rises to 255 at columns 8 and 9 and falls off on either side, green does the same over
    // rows 5 and 6, and blue is set per quadrant. For example, cell 36 (e=0, k=0) gives (28, 42,
    // 0).
    const int e = (i - 36) / kColumns, k = (i - 36) % kColumns;
    const int red = k < 9 ? (k + 1) * 255 / 9 : (18 - k) * 255 / 9;
    int green = e < 6 ? (e + 1) * 255 / 6 : (12 - e) * 255 / 6;
    const int blue = e < 6 ? (k < 9 ? 0 : 150) : (k < 9 ? 200 : 255);
    // White and yellow are in the first row already.
    if (red == 255 && green == 255 && (blue == 255 || blue == 0)) green = 254;
    // The green tweak above touches exactly two cells: cell 134 (e=5, k=8, yellow) and cell 153
    // (e=6, k=9, white). Without it, CrossedCell searches from the end and would cross those grid
    // cells rather than the ones in row 0.
    return {red, green, blue};
}

int OCPBox::CrossedCell() const {
    // Searches backwards, so when two cells share a colour the later one is crossed. It returns -1
    // when no cell has the selected colour, and paintEvent then draws no cross.
    for (int i = kCells - 1; i >= 0; --i)
        if (SameRgb(CellColor(i), Selected)) return i;
    return -1;
}

void OCPBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int c = CellSize;
    // Cell i sits at column i % 18 and row i / 18, so cell 40 is filled at (4c, 2c).
    for (int i = 0; i < kCells; ++i) p.fillRect((i % kColumns) * c, (i / kColumns) * c, c, c, CellColor(i));

    const int line = ObLook().ObLineWd;
    p.setPen(QPen(GridColor, line, Qt::SolidLine, Qt::FlatCap));
    // Draws kColumns + 1 vertical lines and kRows + 1 horizontal lines, so the outer border is
    // drawn too.
    for (int j = 0; j <= kColumns; ++j) p.drawLine(j * c, 0, j * c, kRows * c);
    for (int j = 0; j <= kRows; ++j) p.drawLine(0, j * c, kColumns * c, j * c);

    const int crossed = CrossedCell();
    if (crossed < 0) return;
    const int x = (crossed % kColumns) * c, y = (crossed / kColumns) * c;
    // The grid's black is lost on the darkest cells.
    const QColor ink = qGray(CellColor(crossed).rgb()) < 96 ? QColor(Qt::white) : GridColor;
    // The cross is twice the grid line's width and stops 2 pixels short of each cell edge.
    p.setPen(QPen(ink, 2 * line, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(x + 2, y + c / 2 + 1, x + c - 2, y + c / 2 + 1);
    p.drawLine(x + c / 2 + 1, y + 2, x + c / 2 + 1, y + c - 2);
}

void OCPBox::mousePressEvent(QMouseEvent* e) {
    if (!Owner || e->button() != Qt::LeftButton) return;
    const QPoint pt = e->position().toPoint();
    // Negative points are dropped before dividing, because integer division rounds toward zero and
    // -5 / 12 would otherwise land in column 0.
    if (pt.x() < 0 || pt.y() < 0) return;
    const int column = pt.x() / CellSize, row = pt.y() / CellSize;
    // Presses below or to the right of the grid are ignored. With a cell size of 12, a press at
    // (30, 50) gives column 2, row 4, which is cell 74.
    if (column >= kColumns || row >= kRows) return;
    Selected = CellColor(column + row * kColumns);
    // Picked tells the owner's LeftDown that Selected holds a fresh click.
    Picked = true;
    Owner->LeftDown();
    update();
}

ObColorPick::ObColorPick(const QColor& start, platform::Prompt& prompt, QWidget* parent)
    : SubDialog(parent), m_color(start.toRgb()), m_prompt(prompt) {
    // The dialog scales by the horizontal factor alone.
    const auto r = [](int v) { return ObScaleX(v); };
    // s is the margin and c the palette cell. Across, the dialog is two columns 18c wide plus
    // three margins; down, it is 28c (ramp over wheel) plus three margins.
    const int s = r(8), c = r(12);

    setWindowTitle(QStringLiteral("Select Color"));
    setFixedSize(3 * s + 36 * c, 3 * s + 28 * c);

    Ramp = new ColorRampCtrl(this);
    Ramp->setGeometry(s, s, 18 * c, 14 * c);
    Wheel = new ColorWheelCtrl(this);
    Wheel->setGeometry(s, 2 * s + 14 * c, 18 * c, 14 * c);
    Palette = new OCPBox(this, c, this);
    Palette->setGeometry(2 * s + 18 * c, s, 18 * c, 14 * c);

    RgbPanel = new ObPanel(this);
    // The RGB panel is centred in the right column, below the 14c-high palette.
    RgbPanel->setGeometry((18 * c - r(208)) / 2 + 2 * s + 18 * c, r(40) + 14 * c, r(208), r(74));
    const struct {
        const char* label;
        int labelX, labelW, fieldX;
        QColor ink;
    } channels[3] = {{"Red", 9, 21, 34, QColor(212, 101, 101)},
                     {"Green", 72, 32, 107, QColor(88, 181, 141)},
                     {"Blue", 145, 24, 171, QColor(55, 141, 181)}};
    for (size_t i = 0; i < 3; ++i) {
        auto* label = new ObText(QString::fromLatin1(channels[i].label), RgbPanel);
        label->setGeometry(r(channels[i].labelX), r(3), r(channels[i].labelW), r(16));
        label->SetInk(channels[i].ink);
        Fields[i] = new ObEditNo(RgbPanel);
        Fields[i]->setGeometry(r(channels[i].fieldX), r(1), r(28), r(20));
    }
    Preview = new QWidget(RgbPanel);
    Preview->setGeometry(r(2), r(24), r(204), r(48));
    Preview->setAutoFillBackground(true);

    ButtonPanel = new ObPanel(this);
    ButtonPanel->setGeometry((18 * c - r(180)) / 2 + 2 * s + 18 * c, 28 * c - r(24), r(180), r(22));
    const QFont bold = ObStdFontStyled(true, false);
    SelectButton = MakeDialogButton(ButtonPanel, QStringLiteral("Select"), {r(1), r(1), r(66), r(20)},
                                    QColor(102, 136, 221), bold);
    CancelButton = MakeDialogButton(ButtonPanel, QStringLiteral("Cancel"), {r(112), r(1), r(66), r(20)},
                                    QColor(221, 102, 102), bold);

    if (ObLook().ObLookCh == 'S') {
        Background = SColorPaper();
        for (ObPanel* p : {static_cast<ObPanel*>(Palette), RgbPanel, ButtonPanel}) p->ApplyLookS(SColorFace());
    }

    // Fills every view from the start colour before any handler is connected.
    ShowColor();

    for (int i = 0; i < 3; ++i)
        connect(Fields[size_t(i)], &QLineEdit::textEdited, this, [this, i] { Select(i); });
    Ramp->WhenAction = [this] { TakeRamp(); };
    Wheel->WhenAction = [this] { TakeWheel(); };
    connect(SelectButton, &QAbstractButton::clicked, this, &ObColorPick::Accept);
    connect(CancelButton, &QAbstractButton::clicked, this, &SubDialog::Cancel);
}

void ObColorPick::mousePressEvent(QMouseEvent* e) {
    // Any left click on the dialog goes to LeftDown, which ignores it unless the palette has just
    // flagged a pick.
    if (e->button() == Qt::LeftButton) LeftDown();
}

void ObColorPick::LeftDown() {
    if (!Palette->Picked) return;
    // Cleared first, so a later click elsewhere on the dialog does not take the colour again.
    Palette->Picked = false;
    m_color = Palette->Selected;
    ShowColor();
}

void ObColorPick::ShowColor() {
    // Setting Selected moves the palette's cross to the new colour's cell, if there is one, on the
    // update below.
    Palette->Selected = m_color;
    for (size_t i = 0; i < 3; ++i) Fields[i]->SetValue(Component(m_color, int(i)));
    Ramp->SetColor(m_color);
    Wheel->SetColor(m_color);
    QPalette pal = Preview->palette();
    pal.setColor(QPalette::Window, m_color);
    Preview->setPalette(pal);
    Palette->update();
}

void ObColorPick::TakeRamp() {
    m_color = Ramp->Color();
    ShowColor();
}

void ObColorPick::TakeWheel() {
    m_color = Wheel->Color();
    ShowColor();
}

void ObColorPick::Select(int index) {
    if (index < 0 || index > 2) return;
    ObEditNo* field = Fields[size_t(index)];
    const QString text = field->text().trimmed();
    bool ok = true;
    // An empty field counts as 0.
    const qlonglong v = text.isEmpty() ? 0 : text.toLongLong(&ok);
    // A non-number or a value outside 0..255 leaves m_color alone and resets the field to the
    // current channel. Typing 300 in Red shows the message and puts the old red back.
    if (!ok || v < 0 || v > 255) {
        m_prompt.Info(QString::fromLatin1(kInvalid[index]));
        field->SetValue(Component(m_color, index));
        return;
    }
    // Only the edited channel changes; the other two channels come from m_color.
    m_color = WithComponent(m_color, index, int(v));
    ShowColor();
}

std::optional<QColor> RunColorPick(QWidget* owner, platform::Prompt& prompt, const QColor& start) {
    ObColorPick picker(start, prompt, owner);
    // Cancel, or closing the window, gives no colour.
    if (picker.Execute() != kDialogAccept) return std::nullopt;
    return picker.Color();
}

std::optional<QColor> PickColor(QWidget* owner, const QColor& start) {
    platform::QtPrompt prompt(owner);
    return RunColorPick(owner, prompt, start);
}
