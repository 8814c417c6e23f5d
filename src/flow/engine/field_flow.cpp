// The field-aware flow engine, and the effect that runs it on a host's images.
#include "jx/flow/field_flow.h"

#include <cstring>
#include <memory>
#include <new>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/flow/flow_estimator.h"
#include "jx/format/format_aliases.h"
#include "jx/processor/run_plan.h"

using namespace kojx;

namespace {

OF_FIELD_TYPE Internal(koOF_FIELD_TYPE type) {
  return type == koOF_FIELD_ONE ? OF_FIELD_ONE : type == koOF_FIELD_TWO ? OF_FIELD_TWO : OF_FRAME;
}

/// The fields that one run works on: the engine's, each image's and the output's, and the working height.
struct FieldSelection {
  koOF_FIELD_TYPE engine = koOF_FRAME, first = koOF_FRAME, second = koOF_FRAME, output = koOF_FRAME;
  int width = 0;
  int height = 0;  ///< The field height in field mode.
};

/// The rows of an image of `height` lines that a field takes, from the last line upwards: every line for a whole
/// frame; else every second line, from the last when the field is the engine's and from the one before otherwise.
/// Rows above the first line repeat the last real one.
int FieldRow(int index, int height, koOF_FIELD_TYPE field, koOF_FIELD_TYPE engine) {
  if (field == koOF_FRAME) return height - 1 - index;
  const int row = (field == engine ? height - 1 : height - 2) - 2 * index;
  return row >= 0 ? row : row + 2;
}

int FieldRows(int height, koOF_FIELD_TYPE field) { return field == koOF_FRAME ? height : (height + 1) / 2; }

}  // namespace

ZarnOpticalFlow::ZarnOpticalFlow(int width, int height, koOF_FIELD_TYPE fieldType, int zeroOutsideDerivs,
                                 int (*interruptFct)())
    : m_width(width), m_height(height), m_interruptFct(interruptFct) {
  m_estimator = new (std::nothrow)
      OpticalFlowEstimator(width, height, Internal(fieldType), zeroOutsideDerivs != 0, false, interruptFct);
}

ZarnOpticalFlow::~ZarnOpticalFlow() {
  delete m_estimator;
  m_estimator = nullptr;
}

bool ZarnOpticalFlow::getStatus() { return m_estimator && m_estimator->status == 0; }

bool ZarnOpticalFlow::setNextImage(unsigned char* frame, koOF_FIELD_TYPE fieldType) {
  if (!getStatus()) return false;
  m_prevFieldType = m_curFieldType;
  m_curFieldType = fieldType;
  return m_estimator->setNextImage(frame, Internal(fieldType), 0.0) == 0;
}

bool ZarnOpticalFlow::setInputParams(long iterations, int left, int right, int top, int bottom) {
  if (!getStatus()) return false;
  OFEInput input{Wrap<int32_t>(iterations), left, right, top, bottom};
  return m_estimator->setInputParams(&input) == 0;
}

bool ZarnOpticalFlow::generateOpticalFlow(float* u, float* v, int levels) {
  if (!getStatus()) return false;
  return m_estimator->generateUVmap(u, v, nullptr, Internal(m_prevFieldType), nullptr, Internal(m_curFieldType),
                                    levels) == 0;
}

bool ZarnOpticalFlow::resampleImage(float* u, float* v, unsigned char* first, unsigned char* second,
                                    unsigned char* output, koOF_FIELD_TYPE outputFieldType, unsigned char*, float t,
                                    koSKIPTYPE) {
  if (!getStatus()) return false;
  return m_estimator->warpRGBImages(output, Internal(outputFieldType), first, Internal(m_prevFieldType), second,
                                    Internal(m_curFieldType), BLEND_BOTH, nullptr, u, v, t, false, false, nullptr) == 0;
}

namespace {

FieldSelection SelectFields(IWGImage* first, int field_mode, int parity, int first_other, int second_other,
                            int output_other) {
  FieldSelection selection;
  const koJXBbox2l bounds = BoundsOf(first);
  selection.width = bounds.size.x;
  selection.height = bounds.size.y;
  if (!field_mode) return selection;
  const int height = bounds.size.y;
  selection.engine = (height % 2 != 0) == (parity != 0) ? koOF_FIELD_ONE : koOF_FIELD_TWO;
  const koOF_FIELD_TYPE other = selection.engine == koOF_FIELD_ONE ? koOF_FIELD_TWO : koOF_FIELD_ONE;
  selection.first = first_other ? other : selection.engine;
  selection.second = second_other ? other : selection.engine;
  selection.output = output_other ? other : selection.engine;
  selection.height = (height + 1) / 2;
  return selection;
}

/// A buffer of the field's rows of `image`, in the engine's order and byte order (blue, green, red, fourth).
bool TakeFrame(IWGImage* image, koOF_FIELD_TYPE field, const FieldSelection& selection,
               AlignedBuffer<unsigned char>* buffer) {
  const iptr<IWGImage2> image2 = Query<IWGImage2>(image);
  if (!image2) return false;
  const int width = image2->GetResX(), height = image2->GetResY();
  const int rows = FieldRows(height, field);
  if (width != selection.width || rows != selection.height || !buffer->Allocate(int64_t{4} * width, rows)) {
    return false;
  }
  void* pixels = nullptr;
  image2->GetPixelArray(&pixels, nullptr);
  if (!pixels) return false;
  const int64_t pitch = image2->GetVideoPitch();
  for (int i = 0; i < rows; ++i) {
    const unsigned char* in =
        static_cast<const unsigned char*>(pixels) + pitch * FieldRow(i, height, field, selection.engine);
    unsigned char* out = buffer->data() + int64_t{4} * width * i;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  return true;
}

}  // namespace

int koJXOpticalFlowZarn::SetImageFields(int fieldMode, int fieldParity, int image1OtherField, int image2OtherField,
                                        int outputOtherField) {
  m_fieldMode = fieldMode;
  m_fieldParity = fieldParity;
  m_image1OtherField = image1OtherField;
  m_image2OtherField = image2OtherField;
  m_outputOtherField = outputOtherField;
  return oxelSuccess;
}

int koJXOpticalFlowZarn::Verify() {
  if (koJXOpticalFlow::Verify() != oxelSuccess) return oxelFailure;
  return FormatOf(m_image1) == QWIF_RGBA_RAW_32 ? oxelSuccess : Fail(oxelErrFormatRefused);
}

int koJXOpticalFlowZarn::Execute() {
  if (koJXOpticalFlowZarn::Verify() != oxelSuccess) return oxelFailure;
  const FieldSelection fields =
      SelectFields(m_image1, m_fieldMode, m_fieldParity, m_image1OtherField, m_image2OtherField, m_outputOtherField);
  const int width = fields.width, height = fields.height;
  ZarnOpticalFlow engine(width, height, fields.engine, m_zeroOutsideDerivs, m_pfnInterrupt);
  if (!engine.getStatus()) return oxelFailure;
  AlignedBuffer<float> u(width, height), v(width, height);
  AlignedBuffer<unsigned char> first, second;
  if (!u || !v || !TakeFrame(m_image1, fields.first, fields, &first)) return oxelFailure;
  if (!engine.setInputParams(static_cast<long>(m_maxItersPerLevel), static_cast<int>(m_staticBorder[0]),
                             static_cast<int>(m_staticBorder[1]), static_cast<int>(m_staticBorder[2]),
                             static_cast<int>(m_staticBorder[3])) ||
      !engine.setNextImage(first.data(), fields.first)) {
    return oxelFailure;
  }
  if (!TakeFrame(m_image2, fields.second, fields, &second) || !engine.setNextImage(second.data(), fields.second)) {
    return oxelFailure;
  }
  if (!engine.generateOpticalFlow(u.data(), v.data(), static_cast<int>(std::clamp<int64_t>(m_numLevels, 0, 7)))) {
    return oxelFailure;
  }
  for (int j = 0; j < height; ++j) {
    for (int k = 0; k < width; ++k) {
      const int64_t from = int64_t{height - 1 - j} * width + k, to = int64_t{j} * width + k;
      m_flowX[to] = u[from];
      m_flowY[to] = -static_cast<double>(v[from]);
    }
  }
  return oxelSuccess;
}

int koJXOpticalFlowZarn::Resample(IHMWUnknown* output_unknown, double t) {
  const iptr<IWGImage> output = Query<IWGImage>(output_unknown);
  const iptr<IWGImage2> output2 = Query<IWGImage2>(output);
  if (!output || !output2) return oxelFailure;
  if (koJXOpticalFlowZarn::Verify() != oxelSuccess) return oxelFailure;
  if (FormatOf(output) != FormatOf(m_image1) || BoundsOf(output) != BoundsOf(m_image1)) return oxelFailure;
  const FieldSelection fields =
      SelectFields(m_image1, m_fieldMode, m_fieldParity, m_image1OtherField, m_image2OtherField, m_outputOtherField);
  const int width = fields.width, height = fields.height;
  ZarnOpticalFlow engine(width, height, fields.engine, m_zeroOutsideDerivs, m_pfnInterrupt);
  if (!engine.getStatus()) return oxelFailure;
  AlignedBuffer<float> u(width, height), v(width, height);
  AlignedBuffer<unsigned char> first, second, result(int64_t{4} * width, height);
  if (!u || !v || !result) return oxelFailure;
  if (!TakeFrame(m_image1, fields.first, fields, &first) || !engine.setNextImage(first.data(), fields.first) ||
      !TakeFrame(m_image2, fields.second, fields, &second) || !engine.setNextImage(second.data(), fields.second)) {
    return oxelFailure;
  }
  for (int j = 0; j < height; ++j) {
    for (int k = 0; k < width; ++k) {
      const int64_t to = int64_t{height - 1 - j} * width + k, from = int64_t{j} * width + k;
      u[to] = static_cast<float>(m_flowX[from]);
      v[to] = static_cast<float>(-m_flowY[from]);
    }
  }
  result.Fill(0);
  if (!engine.resampleImage(u.data(), v.data(), first.data(), second.data(), result.data(), fields.output, nullptr,
                            static_cast<float>(t), koSKIPTYPE{2})) {
    return oxelFailure;
  }
  const int output_height = output2->GetResY();
  void* pixels = nullptr;
  output2->GetPixelArray(&pixels, nullptr);
  if (!pixels) return oxelFailure;
  const int64_t pitch = output2->GetVideoPitch();
  const int rows = std::min(FieldRows(output_height, fields.output), height);
  for (int i = 0; i < rows; ++i) {
    const int row = fields.output == koOF_FRAME
                        ? output_height - 1 - i
                        : (fields.output == fields.engine ? output_height - 1 : output_height - 2) - 2 * i;
    if (row < 0) break;
    unsigned char* out = static_cast<unsigned char*>(pixels) + pitch * row;
    const unsigned char* in = result.data() + int64_t{4} * width * i;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  return oxelSuccess;
}
