// Every code that the library reports. `oxelErr...` and `oxelWarn...` are what an oxelError holds; `oxelResult...` is
// what images and most free functions return. Where one number has several meanings, each meaning has its name.
#pragma once

/// What a processor's operations return: oxelSuccess, or oxelFailure with the reason kept as the last error.
using oxelStatus = int;
inline constexpr oxelStatus oxelSuccess = 1;
inline constexpr oxelStatus oxelFailure = -1;

/// The code of an oxelError that holds no error.
inline constexpr int oxelErrNone = 0;

// ---- Memory, images and regions

/// Memory, a scratch image or a split of colour and alpha was not to be had.
inline constexpr int oxelErrOutOfMemory = 0x10001;
/// No output image is set.
inline constexpr int oxelErrNoOutputImage = 0x10002;
/// The output has no pixel memory, or an image lacks IWGImage2.
inline constexpr int oxelErrOutputHasNoPixels = 0x10003;
/// The region of interest, at the output offset, leaves the output.
inline constexpr int oxelErrRegionOutsideOutput = 0x1000A;
/// A keyer's crop box leaves its input.
inline constexpr int oxelErrCropBoxOutsideInput = 0x1000A;
/// An input image is missing.
inline constexpr int oxelErrNoInputImage = 0x1000B;
/// An input has no pixel memory.
inline constexpr int oxelErrInputHasNoPixels = 0x1000C;
/// Input A, or a tracker's target image, is missing.
inline constexpr int oxelErrNoInputImageA = 0x10013;
/// Input B, or a tracker's search image, is missing.
inline constexpr int oxelErrNoInputImageB = 0x10014;
/// Input A has no pixel memory.
inline constexpr int oxelErrInputAHasNoPixels = 0x10015;
/// Input B has no pixel memory.
inline constexpr int oxelErrInputBHasNoPixels = 0x10016;
/// The dominant input is none of the inputs.
inline constexpr int oxelErrInvalidDominantInput = 0x10017;
/// The output is the input, which this effect cannot handle.
inline constexpr int oxelErrInPlaceNotSupported = 0x10033;
/// Images A and B are the same object, or both missing.
inline constexpr int oxelErrImagesNotDistinct = 0x1003C;
/// Images that must be of one size are not.
inline constexpr int oxelErrImageSizesDiffer = 0x1003D;
/// The region or the output offset does not suit a YCbCr format.
inline constexpr int oxelErrInvalidYCCRegion = 0x10060;
/// An input's offset does not suit a YCbCr format.
inline constexpr int oxelErrInvalidYCCInputOffset = 0x10061;
/// An input's size does not suit a YCbCr format.
inline constexpr int oxelErrInvalidYCCInputSize = 0x10062;
/// The number of input offsets is not the number of input slots.
inline constexpr int oxelErrInvalidOffsetCount = 0x10066;
/// Input offsets are counted but not given.
inline constexpr int oxelErrNoOffsetList = 0x10067;
/// The fill-in mode is unknown.
inline constexpr int oxelErrInvalidFillMode = 0x10068;

// ---- Masks

/// The mask has no pixel memory.
inline constexpr int oxelErrMaskHasNoPixels = 0x10005;
/// A filter that needs a mask has none.
inline constexpr int oxelErrMaskMissing = 0x10005;
/// The mask's size is not that of the mask rectangle.
inline constexpr int oxelErrMaskSizeMismatch = 0x10006;
/// The effect works on a whole input only.
inline constexpr int oxelErrRegionNotWholeInput = 0x10006;
/// The mask's format is refused.
inline constexpr int oxelErrMaskFormatNotSupported = 0x10007;
/// The mask's format has no such channel.
inline constexpr int oxelErrInvalidMaskChannel = 0x10008;
/// The samples of mask and output differ in size.
inline constexpr int oxelErrMaskDepthMismatch = 0x10009;
/// A composite that needs a mask has none.
inline constexpr int oxelErrMaskRequired = 0x10059;
/// The output is also the mask, and the run would overwrite the mask.
inline constexpr int oxelErrOutputIsMask = 0x1006C;

// ---- Formats

/// The effect does not take this pixel format.
inline constexpr int oxelErrFormatNotSupported = 0x1000D;
/// Images that must be of one format are not.
inline constexpr int oxelErrFormatsDiffer = 0x1000E;
/// No conversion coefficients exist for this sample encoding.
inline constexpr int oxelErrComponentTypeNotHandled = 0x1000E;
/// A colour corrector does not take this pixel format.
inline constexpr int oxelErrGradeFormatNotSupported = 0x10012;
/// The format must be an RGB one.
inline constexpr int oxelErrFormatNotRGB = 0x10034;
/// The format, or the pair of formats, is of the wrong kind.
inline constexpr int oxelErrFormatRefused = 0x10034;
/// The inputs of a multi-input effect differ in format.
inline constexpr int oxelErrInputFormatsDiffer = 0x10034;
/// The colour model is unknown or does not match the format.
inline constexpr int oxelErrColorModelMismatch = 0x1006B;
/// No conversion exists between the two formats.
inline constexpr int oxelErrConversionNotSupported = 0x1007C;

// ---- Parameters that many effects have

/// A transparent default colour must be black in a premultiplied result.
inline constexpr int oxelErrTransparentColorNotBlack = 0x10004;
/// A parameter lies outside its range.
inline constexpr int oxelErrParameterOutOfRange = 0x10012;
/// A mix or blend amount lies outside [0, 1].
inline constexpr int oxelErrMixOutOfRange = 0x10012;
/// A look-up table is missing or of the wrong size.
inline constexpr int oxelErrInvalidLUT = 0x10018;
/// A parameter cannot be used by the effect.
inline constexpr int oxelErrInvalidParameter = 0x10034;
/// The chosen channel is unknown.
inline constexpr int oxelErrInvalidChannel = 0x10035;
/// A threshold, a range or a count is out of bounds or out of order.
inline constexpr int oxelErrInvalidRange = 0x10046;
/// The alpha mode is unknown.
inline constexpr int oxelErrInvalidAlphaMode = 0x1005A;
/// A mode is unknown or not supported.
inline constexpr int oxelErrInvalidMode = 0x10063;
/// A level lies outside its range.
inline constexpr int oxelErrLevelOutOfRange = 0x10065;
/// An opacity lies outside [0, 1].
inline constexpr int oxelErrOpacityOutOfRange = 0x1006D;
/// The composite cannot apply its mix to the back image.
inline constexpr int oxelErrMixOnBackNotSupported = 0x1006D;
/// The effect cannot skip a field.
inline constexpr int oxelErrFieldProcessingNotSupported = 0x10075;

// ---- Transforms, crops and wipes

/// The interpolation type or the filtering level is refused.
inline constexpr int oxelErrInvalidInterpolation = 0x1000F;
/// The coefficients are unusable, or the mapping has no inverse.
inline constexpr int oxelErrInvalidTransform = 0x10010;
/// The crops exceed the input.
inline constexpr int oxelErrCropTooLarge = 0x1006A;
/// The fall-off is wider than the cropped input.
inline constexpr int oxelErrFalloffTooLarge = 0x1006E;
/// A border does not fit, or is narrower than its softness.
inline constexpr int oxelErrInvalidBorder = 0x1006F;
/// The wipe pattern is missing or of the wrong size.
inline constexpr int oxelErrInvalidWipePattern = 0x10077;

// ---- Keys and thresholds

/// The luma offset or gain of a chroma replacement is out of range.
inline constexpr int oxelErrLumaParameterOutOfRange = 0x10011;
/// A red threshold lies outside [0, 1].
inline constexpr int oxelErrRedThresholdOutOfRange = 0x10019;
/// A green threshold lies outside [0, 1].
inline constexpr int oxelErrGreenThresholdOutOfRange = 0x1001A;
/// A blue threshold lies outside [0, 1].
inline constexpr int oxelErrBlueThresholdOutOfRange = 0x1001B;
/// An alpha threshold lies outside [0, 1].
inline constexpr int oxelErrAlphaThresholdOutOfRange = 0x1001C;
/// An edge threshold lies outside [0, 1].
inline constexpr int oxelErrThresholdOutOfRange = 0x1001C;
/// A keyer's angle tolerance, lift or gain is out of range.
inline constexpr int oxelErrKeyerParameterOutOfRange = 0x10023;
/// A spill correction parameter is out of range.
inline constexpr int oxelErrSpillParameterOutOfRange = 0x10078;

// ---- Filters and morphology

/// The deinterlacing mode is unknown.
inline constexpr int oxelErrInvalidDeinterlaceMode = 0x1000F;
/// The edge mode is unknown.
inline constexpr int oxelErrInvalidEdgeMode = 0x10020;
/// No convolution kernel is set.
inline constexpr int oxelErrNoKernel = 0x10021;
/// A radius is negative, too large or not a number.
inline constexpr int oxelErrRadiusOutOfRange = 0x10023;
/// The blur type is unknown.
inline constexpr int oxelErrInvalidBlurType = 0x10024;
/// The sharpening type is unknown.
inline constexpr int oxelErrInvalidSharpenType = 0x10025;
/// A degree or a presence is out of range.
inline constexpr int oxelErrDegreeOutOfRange = 0x10026;
/// The Laplacian type is unknown.
inline constexpr int oxelErrInvalidLaplaceType = 0x10027;
/// The set of directions is empty or has unknown bits.
inline constexpr int oxelErrInvalidDirection = 0x10028;
/// A bias lies outside [0, 1].
inline constexpr int oxelErrBiasOutOfRange = 0x10029;
/// An edge sensitivity lies outside [0, 1].
inline constexpr int oxelErrEdgeSensitivityOutOfRange = 0x1002A;
/// The edge detector's type is unknown.
inline constexpr int oxelErrInvalidEdgeDetectorType = 0x10049;
/// The fall-off mode is unknown.
inline constexpr int oxelErrInvalidFalloffMode = 0x1005A;
/// The structuring element's shape is unknown.
inline constexpr int oxelErrInvalidElementShape = 0x1005B;
/// The structuring element's mode is unknown.
inline constexpr int oxelErrInvalidElementMode = 0x1005D;
/// The structuring element's reserved count is not zero.
inline constexpr int oxelErrInvalidElementCount = 0x1005E;
/// The ranking mode is unknown.
inline constexpr int oxelErrInvalidRankingMode = 0x10069;

// ---- Noise, fills, gradients and patterns

/// The noise distribution is unknown.
inline constexpr int oxelErrInvalidNoiseType = 0x1001D;
/// The noise is neither mono nor colour.
inline constexpr int oxelErrInvalidNoiseColor = 0x1001E;
/// A noise level lies outside [0, 4].
inline constexpr int oxelErrNoiseLevelOutOfRange = 0x1001F;
/// The noise seed or its state is out of range.
inline constexpr int oxelErrInvalidNoiseSeed = 0x1004E;
/// A fill's seed point lies outside the input.
inline constexpr int oxelErrSeedOutsideImage = 0x10036;
/// A fill's level or level increment is out of range.
inline constexpr int oxelErrFillLevelOutOfRange = 0x10037;
/// The fill type is unknown.
inline constexpr int oxelErrInvalidFillType = 0x10038;
/// The fill option is unknown or refused.
inline constexpr int oxelErrInvalidFillOption = 0x10039;
/// The aliasing switch is neither 0 nor 1.
inline constexpr int oxelErrInvalidAliasing = 0x1003A;
/// The kind of gradient is unknown.
inline constexpr int oxelErrInvalidGradientType = 0x1003E;
/// The gradient's vector is too short.
inline constexpr int oxelErrInvalidGradientVector = 0x1003F;
/// A ratio is not positive.
inline constexpr int oxelErrInvalidRatio = 0x10045;
/// The invert switch is neither 0 nor 1.
inline constexpr int oxelErrInvalidInvertFlag = 0x10047;
/// The excluded rectangle has a negative origin or exceeds the image.
inline constexpr int oxelErrInvalidExcludeBox = 0x1007A;
/// A YCbCr image cannot be filled in these channels only.
inline constexpr int oxelErrInvalidChannelMask = 0x1007B;
/// A checkerboard's cells are less than a pixel wide or high. GetErrorCode gives it as 0xFFFFFFFF.
inline constexpr int oxelErrCellTooSmall = -1;
/// A solarize mode, or a quantize level, is out of range. GetErrorCode gives it as 0xFFFFFFFF.
inline constexpr int oxelErrSettingOutOfRange = -1;

// ---- Edge snapping and tracking

/// The search size is below 1 or too large for the image.
inline constexpr int oxelErrInvalidSearchSize = 0x1004A;
/// The starting point is not strictly inside the image.
inline constexpr int oxelErrPointOutsideImage = 0x1004B;
/// The extent is negative or exceeds the search size.
inline constexpr int oxelErrInvalidSearchExtent = 0x1004C;
/// The blur radius is negative or too large for the image.
inline constexpr int oxelErrInvalidBlurRadius = 0x1004D;
/// The search area cannot hold the target.
inline constexpr int oxelErrSearchAreaTooSmall = 0x10053;
/// The fast approximation amount lies outside [0, 1].
inline constexpr int oxelErrApproximationOutOfRange = 0x10054;
/// The search found no valid match.
inline constexpr int oxelErrNoMatchFound = 0x10055;
/// The target rectangle leaves its image.
inline constexpr int oxelErrTargetOutsideImage = 0x10056;
/// A locked position lies outside the search area.
inline constexpr int oxelErrLockOutsideSearchArea = 0x10057;
/// The lock is neither horizontal nor vertical.
inline constexpr int oxelErrInvalidLock = 0x10058;
/// The colour space is unknown.
inline constexpr int oxelErrInvalidColorSpace = 0x10070;
/// The target's field masking is unknown.
inline constexpr int oxelErrInvalidTargetFieldMask = 0x10071;
/// The search image's field masking is unknown.
inline constexpr int oxelErrInvalidSearchFieldMask = 0x10072;
/// Only one of target and search image is masked to a field.
inline constexpr int oxelErrFieldMasksDiffer = 0x10073;
/// A search range or precision is out of order.
inline constexpr int oxelErrInvalidSearchRange = 0x10076;

// ---- Warnings. The operation that reports one has failed all the same.

/// The effect takes no mask, or none with this format.
inline constexpr int oxelWarnMaskNotSupported = 0x20001;
/// The effect cannot process just these channels.
inline constexpr int oxelWarnPartialChannelMask = 0x20002;
/// A keyer parameter lies outside its range.
inline constexpr int oxelWarnKeyerParameterOutOfRange = 0x20002;
/// The edge snapper's climb left its search box.
inline constexpr int oxelWarnLeftSearchBox = 0x20004;

// ---- Results. A failure is negative, but a few conversion functions also return a (positive) oxelErr code.

/// The operation succeeded.
inline constexpr int oxelResultOk = 0;
/// Nothing failed, but the answer is "no", or there was nothing to do.
inline constexpr int oxelResultFalse = 1;
/// The operation does not exist for this object or format.
inline constexpr int oxelResultNotImplemented = static_cast<int>(0x80000001);
/// An image is not of the pixel format that the function needs.
inline constexpr int oxelResultWrongFormat = static_cast<int>(0x80000001);
/// Memory ran out.
inline constexpr int oxelResultOutOfMemory = static_cast<int>(0x80000002);
/// An argument is out of range or inconsistent with another.
inline constexpr int oxelResultInvalidArgument = static_cast<int>(0x80000003);
/// The object does not have the interface asked for.
inline constexpr int oxelResultNoInterface = static_cast<int>(0x80000004);
/// A pointer is null, or an image is missing.
inline constexpr int oxelResultNullPointer = static_cast<int>(0x80000005);
/// The operation failed, or there is no answer.
inline constexpr int oxelResultFailed = static_cast<int>(0x80000008);
/// The operation is not allowed in the object's present state.
inline constexpr int oxelResultUnexpected = static_cast<int>(0x8000FFFF);
/// An outer object was given; images cannot be aggregated.
inline constexpr int oxelResultNoAggregation = static_cast<int>(0x80040110);
