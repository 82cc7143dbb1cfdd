#pragma once
// The path-shortening rule of the controls lives in the image library, whose dialogs use it too.
#include "imglib/elide_text.h"
