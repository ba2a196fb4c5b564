// How a lighting byte and a texture byte become what the screen shows,
// close to the game's default look (gamma 2.5, light gamma 2.5, brightness 1,
// texture gamma 2.0):
//   light:   f = (L/255)^2.5; f <= 0.05 ? f * 2.5 : 0.125 + (f - 0.05) * 0.875 / 0.95;
//            shown = 255 * f^(1/2.5), rounded
//   texture: shown = 255 * (T/255)^(2.0/2.5), rounded
// and a pixel is texture * light / 255, rounded. docs/preview.md shows it.
#pragma once

#include "adjust/adjustments.h"

namespace lumivex {

const ByteTable& LightCurve();
const ByteTable& TextureCurve();

}  // namespace lumivex
