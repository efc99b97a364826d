#pragma once

// Shading of the framework's colours: lighter and darker tones of a scheme colour.

#include "platform/vcl/TColor.h"

// The colour (system colours resolved) with amount added to red, green and blue,
// each kept within 0..255.
TColor LightenColor(TColor color, int amount);
// The colour (system colours resolved) with amount taken from red, green and blue,
// each kept within 0..255.
TColor DarkenColor(TColor color, int amount);
