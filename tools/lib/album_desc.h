#pragma once
// The plain description that albumwrite turns into an album: one JSON object.
//
//   {
//     "version": 440,                       any version 1..9999 (default 440)
//     "header": "TavroVer04.40",            optional: header text instead of the version's
//     "title": "...", "author": "...", "periodFrom": "...", "periodTo": "...", "note": "...",
//     "photos": ["a.jpg", ...],             the album's photo list (text lines, shown as notes)
//     "albumAudio": "", "albumVideo": "",
//     "picDir": "/photos/", "audioDir": "", "videoDir": "", "playDir": "",
//     "bkgPattern": "", "surfPatterns": ["ceiling", "walls", "floor"],
//     "fontFace": "Arial",
//     "options": {"hex": "<240 hex digits>", "<name>": value, ...},
//     "av": {"hex": "<32 hex digits>", "<name>": value, ...},
//     "layoutPrefixN": false,               versions 310..319: write "n" before the layout byte
//     "pageCount": n, "firstPageOffset": n, "pageSecInt": n,   optional overrides
//     "pages": [
//       {"layout": "M", "next": n (optional override of the next-page offset),
//        "slots": [{"slot": 0, "photo": "a.jpg", "title": "...", "texts": ["", "", "", ""],
//                   "lines": ["caption line", ...], "audio": "", "video": "",
//                   "rotation": " ", "attr8": ""}]}
//     ]
//   }
//
// Texts (titles, captions, the photo list, people and periods, the font face) are stored in the
// character set the options name ("captionCharset"; Windows-1252 by default) and must be
// representable there; paths are stored as UTF-8. Options and the audio/video block start from an
// album editor's defaults; "hex" replaces the whole block, then named fields are set. Named option
// fields: see OptionFieldNames(). Values: numbers, true/false, a one-letter string for letter
// fields, "#RRGGBB" for colours. Unknown keys are errors. Below version 4.40 a look "S" or "C" is
// written in that version's lower-case form, which the reader shows as the upper-case look.
//
// What albuminspect prints reads back as the same album: it may also give "options" and "av" as
// their hex digits, the three folders as "folders": {"photo", "audio", "video"}, a page's number
// as "page" (its place in the list), a slot's "occupied" (true exactly when it names a photo, an
// audio or a video file), its "extra" for "attr8", and a letter that is no letter as "0x00".
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "tools/lib/album_writer.h"

namespace albumfile {

// Parses a description; false with a reason naming the offending key.
bool ParseAlbumDesc(const QByteArray& json, AlbumDesc& out, QString& why);

QStringList OptionFieldNames();
QStringList AVFieldNames();

}  // namespace albumfile
