#include "show/preview_follow.h"

PreviewDecision FollowHost(const std::optional<platform::X11HostState>& host, bool painted, QSize own) {
    if (!host) return {PreviewStep::Close, {}};
    // Before the first paint the host may simply not be mapped yet.
    if (!host->viewable && painted) return {PreviewStep::Close, {}};
    const QSize size(host->width, host->height);
    if (size.width() > 0 && size.height() > 0 && size != own) return {PreviewStep::Resize, size};
    return {};
}
