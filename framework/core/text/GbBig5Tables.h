#pragma once

// The two code tables of the GB/Big5 converters, generated at build time.
// Entry = target character's two bytes, lead byte high; 0 = no character.
inline constexpr unsigned kBig2GbBase = 0xA140;
inline constexpr unsigned kBig2GbCount = 22719;
inline constexpr unsigned kGb2BigBase = 0xA1A1;
inline constexpr unsigned kGb2BigCount = 24158;

extern const unsigned short kBig2GbTable[kBig2GbCount];
extern const unsigned short kGb2BigTable[kGb2BigCount];
