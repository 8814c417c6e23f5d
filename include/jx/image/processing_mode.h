// The channels and lines that an operation writes.
#pragma once

#include <cstdint>

/// Bits of a processing mode: which channels an operation writes, and which lines it leaves alone.
enum koJXProcessingMode : uint32_t {
  koJXModeChannel0 = 0x1,  ///< The first sample of a pixel in memory.
  koJXModeChannel1 = 0x2,
  koJXModeChannel2 = 0x4,
  koJXModeAlpha = 0x8,
  koJXModeColor = 0x7,        ///< The three colour channels.
  koJXModeAllChannels = 0xF,  ///< Colour and alpha.
  koJXModeSkipEvenLines = 0x100,
  koJXModeSkipOddLines = 0x200,
  koJXModeSkipAllLines = 0x300,  ///< Both field bits.
};
