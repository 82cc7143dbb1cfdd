#pragma once
// How the preview follows its host window: it takes the host's size, and closes once the host
// is gone or, after the preview was first painted, no longer shown.
#include <QSize>
#include <optional>

#include "platform/x11_host.h"

enum class PreviewStep { Keep, Resize, Close };

struct PreviewDecision {
    PreviewStep step = PreviewStep::Keep;
    QSize size;  // for Resize
    bool operator==(const PreviewDecision&) const = default;
};

// host: the host's state as the X server reports it, nothing when it is gone.
PreviewDecision FollowHost(const std::optional<platform::X11HostState>& host, bool painted, QSize own);
