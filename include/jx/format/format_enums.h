// What hosts are told about a pixel format: the type of its samples and its colour model.
#pragma once

#include <cstdint>

/// The type of a format's samples, as the image interfaces report it.
enum oxelChannelType : int32_t {
  OXEL_CHANNEL_NONE = 0,
  OXEL_CHANNEL_KIND1 = 1,    ///< Reserved: no format has it.
  OXEL_CHANNEL_8BIT = 2,     ///< Unsigned bytes.
  OXEL_CHANNEL_S2_14 = 4,    ///< Signed 16-bit fixed point, 16384 being one.
  OXEL_CHANNEL_16BIT = 8,    ///< Unsigned 16-bit words, 10.6 fixed point included.
  OXEL_CHANNEL_KIND5 = 16,   ///< Reserved: no format has it.
  OXEL_CHANNEL_32BIT = 32,   ///< 32-bit integers.
  OXEL_CHANNEL_FLOAT = 64,   ///< Single precision.
  OXEL_CHANNEL_HALF = 256,   ///< Half precision.
  OXEL_CHANNEL_V210 = 512,   ///< V210 packing: three 10-bit samples in a 32-bit word.
  OXEL_CHANNEL_10BE = 1024,  ///< Three 10-bit samples in a big-endian 32-bit word.
  OXEL_CHANNEL_10LE = 2048,  ///< Three 10-bit samples in a little-endian 32-bit word.
  OXEL_CHANNEL_16BE = 4096,  ///< Unsigned big-endian 16-bit words.
};

/// What the components of a colour mean.
enum oxelColorModel : int32_t {
  oxelColorModelNone = 0,
  oxelColorModelRGB = 1,          ///< Red, green and blue at full range.
  oxelColorModelMono = 2,         ///< One sample: the red component.
  oxelColorModelHLS = 4,          ///< Hue (in turns), lightness and saturation.
  oxelColorModelHSV = 8,          ///< Hue (in turns), saturation and value.
  oxelColorModelCMY = 16,         ///< The complements of red, green and blue.
  oxelColorModelYCC = 64,         ///< Rec. 601 Y, Cb and Cr.
  oxelColorModelYUV = 128,        ///< Y, with U and V shifted and scaled to about 0..1.
  oxelColorModelYIQ = 256,        ///< Y, with I and Q shifted and scaled to about 0..1.
  oxelColorModelYCC709 = 512,     ///< Rec. 709 Y, Cb and Cr.
  oxelColorModelRGBVideo = 4096,  ///< Red, green and blue at video levels (16..235 of 255).
};
