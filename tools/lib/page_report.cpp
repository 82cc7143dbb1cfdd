/*
 * Turns a loaded album into JSON for the album inspector. DescribeAlbum reads the head fields,
 * passing texts through album.Text and file names through LocalPath, and writes the option blocks
 * as hex. DescribePages uses the album's CurPage as its read buffer and loads the pages one by
 * one. It describes only the slots that HasSlot reports, each through DescribeSlot, and stops at
 * the first page that LoadPage rejects, keeping the pages already described.
 */
#include "tools/lib/page_report.h"

#include <QJsonObject>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"

namespace {

// A letter as itself; anything else (a byte the album left at zero) by its value.
QString Letter(char c) {
    // Printable ASCII is 0x20 to 0x7e: 'r' gives "r", and a zero byte gives "0x00".
    if (c >= 0x20 && c < 0x7f) return QString(QChar(c));
    // The uint8_t cast gives a negative char two hex digits: -1 gives "0xff", not a sign-extended
    // value.
    return QStringLiteral("0x%1").arg(uint8_t(c), 2, 16, QChar('0'));
}

QJsonObject DescribeSlot(const TAlbum& album, const TAlbumPage& page, int i) {
    const auto& attr = page.Attr[i];
    QJsonArray texts, lines;
    // The texts array keeps attribute order, from the attribute after the title up to attribute 5.
    for (int k = kAttrTitle + 1; k <= 5; ++k) texts.append(album.Text(attr[k]));
    for (const QByteArray& line : page.Lines[i]) lines.append(album.Text(line));
    return QJsonObject{
        {"slot", i},
        {"occupied", page.Slots[i].HasAny()},
        {"photo", album.LocalPath(attr[kAttrPhoto])},
        {"title", album.Text(attr[kAttrTitle])},
        {"texts", texts},
        {"lines", lines},
        {"audio", album.LocalPath(attr[kAttrAudio])},
        {"video", album.LocalPath(attr[kAttrVideo])},
        {"rotation", Letter(page.Slots[i].Rotation())},
        {"extra", album.Text(attr[kAttrExtra])},
    };
}

}  // namespace

QJsonArray DescribePages(TAlbum& album, QString& stop) {
    stop.clear();
    QJsonArray pages;
    // CurPage must not be null; every LoadPage overwrites it, so afterwards it holds the last page
    // read.
    TAlbumPage& page = *album.CurPage;
    for (int n = 1; n <= album.PageCount; ++n) {
        // On failure the loop ends, and the pages read before it are still returned along with the
        // message.
        if (!album.LoadPage(&page, n)) {
            stop = QStringLiteral("page %1 of %2 could not be read").arg(n).arg(album.PageCount);
            break;
        }
        QJsonArray present;
        for (int i = 0; i < kPageSlots; ++i)
            if (page.HasSlot(i)) present.append(DescribeSlot(album, page, i));
        // The layout byte goes through Letter, so an unset layout shows as "0x00" rather than an
        // invisible character.
        pages.append(QJsonObject{{"page", n}, {"layout", Letter(page.Hdr.Layout())}, {"slots", present}});
    }
    return pages;
}

// Byte-string fields go through Text or LocalPath, and the Opts and AV blocks are dumped as
// lowercase hex of their serialised bytes.
QJsonObject DescribeAlbum(const TAlbum& a) {
    QJsonArray photos;
    for (const QByteArray& name : a.PicNames) photos.append(a.Text(name));
    QJsonArray surfaces;
    for (const QByteArray& p : a.SurfPatterns) surfaces.append(a.LocalPath(p));
    return QJsonObject{
        {"version", a.Version},
        {"title", a.Text(a.Title)},
        {"author", a.Text(a.Author)},
        {"periodFrom", a.Text(a.PeriodFrom)},
        {"periodTo", a.Text(a.PeriodTo)},
        {"note", a.Text(a.AlbumNote)},
        {"photos", photos},
        {"albumAudio", a.LocalPath(a.AlbumAudio)},
        {"albumVideo", a.LocalPath(a.AlbumVideo)},
        {"folders",
         QJsonObject{{"photo", a.LocalPath(a.PicDir)}, {"audio", a.LocalPath(a.AudioDir)}, {"video", a.LocalPath(a.VideoDir)}}},
        {"options", QString::fromLatin1(a.Opts.ToBytes().toHex())},
        {"av", QString::fromLatin1(a.AV.ToBytes().toHex())},
        {"fontFace", a.Text(a.FontFace)},
        {"playDir", a.LocalPath(a.PlayDir)},
        {"bkgPattern", a.LocalPath(a.BkgPattern)},
        {"surfPatterns", surfaces},
        {"pageCount", a.PageCount},
    };
}
