#pragma once
// Every sound the program carries as a resource (":/sounds/<name>.wav"), with how it is made.
#include <QString>

#include <functional>
#include <vector>

#include "tools/lib/sound_synth.h"

namespace sounds {

struct SoundPiece {
    QString name;  // resource name, as "STEP01"
    std::function<Buffer()> make;
    QString FileName() const { return name + ".wav"; }
};

const std::vector<SoundPiece>& Catalog();

}  // namespace sounds
