/*
 * Hashes every field that Look's operator== compares, so equal looks always hash alike, and keeps
 * one stamp per look: find returns the existing stamp or inserts an empty one.
 */
#include "platform/diagram/DiagramBlockStamps.h"

size_t qHash(const DiagramBlockStamps::Look &l, size_t seed) noexcept
{
    seed = qHashMulti(seed, l.shape, l.width, l.height, l.shaftWidth, l.shaftLength, l.filled, l.transparent,
                      l.gradient, l.shadow, l.gradientDirection, l.shadowDx, l.shadowDy);
    return qHashMulti(seed, l.penWidth, l.penStyle, l.color, l.gradientStart, l.gradientEnd, l.shadowColor,
                      l.penColor, l.scaleX, l.scaleY, l.fractionX, l.fractionY);
}

DiagramBlockStamps::Stamp &DiagramBlockStamps::find(const Look &look)
{
    auto it = m_stamps.find(look);
    if (it != m_stamps.end())
        return it.value();
    // At MaxLooks the whole cache is emptied rather than one look evicted, so any Stamp reference
    // taken from an earlier find must not be held across this call.
    if (m_stamps.size() >= MaxLooks)
        m_stamps.clear();
    return m_stamps.insert(look, Stamp()).value();
}
