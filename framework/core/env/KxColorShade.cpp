/*
 * Produces lighter or darker tones by adding a signed amount to each RGB channel after resolving
 * system colours, clamping every channel to 0..255.
 */
#include "framework/core/env/KxColorShade.h"

#include <algorithm>

namespace {
TColor shiftColorChannels(TColor color, int amount)
{
    const TColor rgb = ColorToRGB(color);
    // Clamping example: 250 + 10 gives 255, and 5 - 10 gives 0.
    auto channel = [amount](int v) { return std::clamp(v + amount, 0, 255); };
    return RGBToColor(channel(GetRValue(rgb)), channel(GetGValue(rgb)), channel(GetBValue(rgb)));
}
} // namespace

TColor LightenColor(TColor color, int amount)
{
    return shiftColorChannels(color, amount);
}

TColor DarkenColor(TColor color, int amount)
{
    return shiftColorChannels(color, -amount);
}
