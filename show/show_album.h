#pragma once
// The album as the show sees it: its pages, the slots of the page it holds, and the album's
// own media and options. The show's logic works on this interface so that it can be driven by
// a scripted album in tests; the program uses the adapter over TAlbum (MakeShowAlbum).
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "core/album_opts.h"
#include "core/option_records.h"

class TAlbum;

class ShowAlbum {
public:
    virtual ~ShowAlbum() = default;

    // The pages the show can reach: the head's count, or fewer once the chain of pages was found
    // to end before it (the end of the chain is the album's end).
    virtual int PageCount() const = 0;
    // Reads page n (1-based) into the album's own page object; false leaves what it held.
    virtual bool LoadPage(int n) = 0;
    // The number of the page the album's page object holds; 0 before any.
    virtual int HeldPage() const = 0;

    // Slots (0..8) of the page held. File names are the album's stored bytes.
    virtual QByteArray SlotPhoto(int slot) const = 0;
    virtual QByteArray SlotAudio(int slot) const = 0;
    virtual QByteArray SlotVideo(int slot) const = 0;
    // The slot's photo is loaded, or has not failed and its file is found and its header reads (for
    // a video the file found is enough); the pixels are not decoded here.
    virtual bool PhotoReadable(int slot) = 0;

    // The audio files of the slots of page n in slot order (empty names left out), read into a
    // page object of their own; false when the page cannot be read.
    virtual bool PageAudios(int n, std::vector<QByteArray>& out) = 0;

    virtual QByteArray AlbumAudio() const = 0;
    virtual QByteArray AlbumVideo() const = 0;
    // Folders as paths here; empty when the album names none.
    virtual QString PlayDirPath() const = 0;
    virtual QString AudioDirPath() const = 0;
    // The option and audio/video blocks after the screensaver's settings were laid over them.
    virtual const TAlbumOpts& Opts() const = 0;
    virtual const TTavAVCfgRec& AV() const = 0;
    virtual int ColorMs() const = 0;
    // The album object itself for the players and renderers; null for an album without one.
    virtual TAlbum* Album() const = 0;
};

// The show's view of an open album; the album must outlive it.
std::unique_ptr<ShowAlbum> MakeShowAlbum(TAlbum& album);
