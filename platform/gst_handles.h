#pragma once
// Owning handles for the media library's reference-counted objects, and the text of its error
// messages. Only platform/ includes this.
#include <QString>
#include <gst/gst.h>

#include <memory>

namespace platform::gst {

template <class T, void (*Free)(T*)>
struct GFree {
    void operator()(T* p) const {
        if (p) Free(p);
    }
};
inline void UnrefElement(GstElement* e) { gst_object_unref(e); }
inline void UnrefBus(GstBus* b) { gst_object_unref(b); }
inline void UnrefPad(GstPad* p) { gst_object_unref(p); }
inline void FreeChars(gchar* s) { g_free(s); }
using ElementPtr = std::unique_ptr<GstElement, GFree<GstElement, UnrefElement>>;
using BusPtr = std::unique_ptr<GstBus, GFree<GstBus, UnrefBus>>;
using PadPtr = std::unique_ptr<GstPad, GFree<GstPad, UnrefPad>>;
using MessagePtr = std::unique_ptr<GstMessage, GFree<GstMessage, gst_message_unref>>;
using SamplePtr = std::unique_ptr<GstSample, GFree<GstSample, gst_sample_unref>>;
using CapsPtr = std::unique_ptr<GstCaps, GFree<GstCaps, gst_caps_unref>>;
using CharsPtr = std::unique_ptr<gchar, GFree<gchar, FreeChars>>;
using ErrorPtr = std::unique_ptr<GError, GFree<GError, g_error_free>>;

// The text of an error message on a bus.
inline QString ErrorText(GstMessage* msg) {
    GError* raw = nullptr;
    gst_message_parse_error(msg, &raw, nullptr);
    ErrorPtr err(raw);
    return err && err->message ? QString::fromUtf8(err->message) : QStringLiteral("media error");
}

}  // namespace platform::gst
