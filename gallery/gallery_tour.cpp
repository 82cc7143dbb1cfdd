// The automatic tour: view points in front of the pictures and one step per frame.
#include "gallery/TGallery.h"
#include "platform/sound_voice.h"

// Until the tour lands in full the gallery stands still, as before.
void TGallery::ChooseViewPoint(int index) { TourTarget = index; }
bool TGallery::TourStep() { return false; }
void TGallery::PlayWalkSound() { PendingSound = ' '; }
void TGallery::ShowPhoto(int, int, int, uint8_t) {}
void TGallery::PlayVideo(const QByteArray&, bool, bool, bool) {}
void TGallery::SetSoundVoice(std::unique_ptr<platform::SoundVoice> voice) { m_voice = std::move(voice); }
void TGallery::SetClock(std::unique_ptr<gallery::TourClock> clock) { m_clock = std::move(clock); }
