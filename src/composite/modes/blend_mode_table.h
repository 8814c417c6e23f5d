// The one list of blending modes.
#pragma once

#include <tuple>

#include "composite/modes/arithmetic_ops.h"
#include "composite/modes/color_model_ops.h"
#include "composite/modes/light_ops.h"
#include "composite/modes/luma_select_ops.h"
#include "composite/modes/porter_duff_ops.h"
#include "jx/composite/blend_modes.h"
#include "jx/composite/blending_mode.h"

// Declared by name alone, which is enough for a template argument; code that creates the composite
// or calls it through Class needs the full definition. The declaration has to stay outside the
// namespace below, or it would introduce a different class, kojx::composite::koJXOverImage.
class koJXOverImage;

namespace kojx::composite {

/// The layouts on which the colour composite offers a mode. Each value includes those before it.
enum ColorLayouts { kRgba, kRgbaMono, kRgbaMonoYcc };

// Ties a mode's number to its operator, its composite class and its layouts at compile time. It
// has no data members and merely names Operator and Composite, so building BlendModes{} creates
// neither of them. The entry for koJXBlendingModeMultiply, for example, leads to MultiplyOperation
// and koJXMultImage. VisitBlendMode finds a mode only if it has an entry in BlendModes.
template <koJXBlendingMode kNumber, class Operator, class Composite, ColorLayouts kLayouts>
struct BlendMode {
  // A constant of the type, so a visitor can use it as a template argument or in `if constexpr`,
  // although the entry reaches it as an ordinary parameter.
  static constexpr koJXBlendingMode kValue = kNumber;
  using Operation = Operator;
  /// The composite of two images.
  using Class = Composite;
  // The values are ordered, so a layout is offered where this is at least that layout's value:
  // kRgbaMonoYcc for Add covers mono, while kRgba for Hue does not.
  static constexpr ColorLayouts kColorLayouts = kLayouts;
};

// clang-format off
using BlendModes = std::tuple<
    BlendMode<koJXBlendingModeOver, OverOperation, koJXOverImage, kRgbaMonoYcc>,
    BlendMode<koJXBlendingModeIn, FrontInBackOperation, koJXInImage, kRgbaMonoYcc>,
    BlendMode<koJXBlendingModeOut, FrontOutBackOperation, koJXOutImage, kRgbaMonoYcc>,
    BlendMode<koJXBlendingModeAtop, FrontAtopBackOperation, koJXAtopImage, kRgbaMonoYcc>,
    BlendMode<koJXBlendingModeXor, FrontXorBackOperation, koJXXorImage, kRgbaMonoYcc>,
    BlendMode<koJXBlendingModeAdd, AddOperation, koJXAddImage, kRgbaMonoYcc>,
    BlendMode<koJXBlendingModeAddNoClip, AddNoClipOperation, koJXAddNoClipImage, kRgbaMono>,
    BlendMode<koJXBlendingModeExclusion, ExclusionOperation, koJXCompExclusionImage, kRgbaMono>,
    BlendMode<koJXBlendingModeDarkAdd, DarkAddOperation, koJXCompDarkAddImage, kRgbaMono>,
    BlendMode<koJXBlendingModeNegativeSum, NegativeSumOperation, koJXCompNegativeSumImage, kRgbaMono>,
    BlendMode<koJXBlendingModeDifference, DiffOperation, koJXDiffImage, kRgbaMono>,
    BlendMode<koJXBlendingModeSubtract, SubtractOperation, koJXCompSubtractImage, kRgbaMono>,
    BlendMode<koJXBlendingModeMultiply, MultiplyOperation, koJXMultImage, kRgbaMono>,
    BlendMode<koJXBlendingModeDivide, DivOperation, koJXCompDivImage, kRgbaMono>,
    BlendMode<koJXBlendingModeLinearInterp, LinearInterpOperation, koJXCompLinearInterpImage, kRgbaMono>,
    BlendMode<koJXBlendingModeSmoothInterp, SmoothInterpOperation, koJXCompSmoothInterpImage, kRgbaMono>,
    BlendMode<koJXBlendingModeSteepInterp, SteepInterpOperation, koJXCompSteepInterpImage, kRgbaMono>,
    BlendMode<koJXBlendingModeOverlay, CompositeOverlayOperation, koJXCompOverlay, kRgbaMono>,
    BlendMode<koJXBlendingModeHardLight, HardlightOperation, koJXCompHardlight, kRgbaMono>,
    BlendMode<koJXBlendingModeSoftLight, SoftlightOperation, koJXCompSoftlightImage, kRgbaMono>,
    BlendMode<koJXBlendingModeColorDodge, ColorDodgeOperation, koJXCompColorDodgeImage, kRgbaMono>,
    BlendMode<koJXBlendingModeColorBurn, ColorBurnOperation, koJXCompColorBurnImage, kRgbaMono>,
    BlendMode<koJXBlendingModeDodgedInvBurn, DodgedInvBurnOperation, koJXCompDodgedInvBurnImage, kRgbaMono>,
    BlendMode<koJXBlendingModeDarkDodge, DarkDodgeOperation, koJXCompDarkDodgeImage, kRgbaMono>,
    BlendMode<koJXBlendingModeBrightBurn, BrightBurnOperation, koJXCompBrightBurnImage, kRgbaMono>,
    BlendMode<koJXBlendingModeLighter, MaxOperation, koJXLighterImage, kRgbaMono>,
    BlendMode<koJXBlendingModeDarker, DarkOperation, koJXDarkerImage, kRgbaMono>,
    BlendMode<koJXBlendingModeNonAdd, NonAddOperation, koJXNonAddImage, kRgba>,
    BlendMode<koJXBlendingModeInvNonAdd, InvNonAddOperation, koJXInvNonAddImage, kRgba>,
    BlendMode<koJXBlendingModeLightness, LightnessOperation, koJXCompLightnessImage, kRgba>,
    BlendMode<koJXBlendingModeColor, ColOperation, koJXColImage, kRgba>,
    BlendMode<koJXBlendingModeLuma, LumaOperation, koJXCompLumaImage, kRgba>,
    BlendMode<koJXBlendingModeChroma, ChromaOperation, koJXCompChromaImage, kRgba>,
    BlendMode<koJXBlendingModeBurnInvDodged, BurnInvDodgedOperation, koJXCompBurnInvDodgedImage, kRgbaMono>,
    BlendMode<koJXBlendingModeInvSubtract, InvSubtractOperation, koJXCompInvSubtractImage, kRgbaMono>,
    BlendMode<koJXBlendingModeUnsharp, UnsharpOperation, koJXCompUnsharpImage, kRgbaMono>,
    BlendMode<koJXBlendingModeHue, HueOperation, koJXCompHueImage, kRgba>,
    BlendMode<koJXBlendingModeSaturation, SaturationOperation, koJXCompSaturationImage, kRgba>>;
// clang-format on

inline constexpr koJXBlendingMode kLastBlendingMode = koJXBlendingModeSaturation;

/// Calls `visit` with the BlendMode of `value`. False if there is none.
template <class Visitor>
constexpr bool VisitBlendMode(koJXBlendingMode value, const Visitor& visit) {
  // Each entry has its own type, so this body is compiled once for each of them. A visitor
  // therefore has to be valid for every mode in the list, even those it is not called with at run
  // time.
  const auto try_mode = [&](auto mode) {
    // What the visitor returns is dropped, so a result has to leave it through its captures. The
    // returned flag says only whether the number matched.
    if (mode.kValue == value) visit(mode);
    return mode.kValue == value;
  };
  // The entries are tried in list order, and || stops at the first match: Multiply is found after
  // twelve misses. A number entered twice would thus reach its first entry alone, and the list
  // need not follow the order of the numbers. Without a match, `visit` is not called.
  return std::apply([&](auto... modes) { return (try_mode(modes) || ...); }, BlendModes{});
}

}  // namespace kojx::composite
