// The show window's two colour-animation hooks: switching the animation on or off (F9,
// Ctrl+F9, notify code 404, the start and stop of the show) and one step over the picture into
// AnimImg (the tick's code 1, notify code 444's 303). The animation itself is core/color_anim.
#include <vector>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "show/TTavSS.h"
#include "show/color_anim.h"
#include "show/slide_compose.h"

void TTavSS::ToggleColorAnimation() {
    const std::optional<TColorToggle> toggle = ::ToggleColorAnimation(*m_core, m_album, m_media->Renderer() != nullptr);
    if (!toggle) return;
    m_view.ShowTimeMs = toggle->showTimeMs;
    if (toggle->timer == TColorToggle::Timer::Start) m_seq->StartTimer();
    if (toggle->timer == TColorToggle::Timer::Stop) m_seq->StopTimer();
}

void TTavSS::ColorStep(int code) {
    std::vector<OrbImgUt::TRect> photos;
    if (m_album->CurPage) photos.assign(m_album->CurPage->Rects.begin(), m_album->CurPage->Rects.end());
    std::vector<OrbImgUt::TRect> keep;
    if (m_composer->TitlePanelShown()) keep.push_back(m_composer->TitleRect());
    if (ShowColorStep(*m_core, m_core->ScreenImg.get(), AnimImg, photos, keep, int16_t(code))) Repaint();
}
