// The field-aware flow engine, and the effect that runs it on a host's images.
#include "jx/flow/field_flow.h"

#include <cstring>
#include <memory>
#include <new>

#include "flow/records/records.h"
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
  // A frame of one line has no line of the other field: that one line stands in.
  return std::min(row >= 0 ? row : row + 2, height - 1);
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

/// Copies a row of four-byte pixels, exchanging bytes 0 and 2: the host's red-first order and the engine's
/// blue-first one.
void CopySwappingRedAndBlue(const unsigned char* in, unsigned char* out, int width) {
  for (int x = 0; x < width; ++x, in += 4, out += 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = in[3];
  }
}

/// An image's memory and row pitch in bytes.
struct Memory {
  unsigned char* pixels = nullptr;
  int64_t pitch = 0;
  int width = 0;
  int height = 0;
};

Memory MemoryOf(IWGImage* image) {
  const iptr<IWGImage2> image2 = Query<IWGImage2>(image);
  if (!image2) return {};
  void* pixels = nullptr;
  image2->GetPixelArray(&pixels, nullptr);
  return {static_cast<unsigned char*>(pixels), image2->GetVideoPitch(), image2->GetResX(), image2->GetResY()};
}

/// A buffer of the field's rows of `image`, in the engine's order and byte order.
bool TakeFrame(const RunSettings& settings, IWGImage* image, koOF_FIELD_TYPE field, const FieldSelection& selection,
               AlignedBuffer<unsigned char>* buffer) {
  const Memory memory = MemoryOf(image);
  const int rows = FieldRows(memory.height, field);
  if (!memory.pixels || memory.width != selection.width || rows != selection.height ||
      !buffer->Allocate(int64_t{4} * memory.width, rows)) {
    return false;
  }
  flow::ForEachRegionRow(settings, {0, 0, memory.width, rows}, [&](int i) {
    CopySwappingRedAndBlue(memory.pixels + memory.pitch * FieldRow(i, memory.height, field, selection.engine),
                           buffer->data() + int64_t{4} * memory.width * i, memory.width);
  });
  return true;
}

/// What Execute and Resample share: the engine for the selected fields, its flow arrays, and the two frames.
struct FieldRun {
  FieldRun(const FieldSelection& selection, int zero_outside, const RunSettings& settings)
      : fields(selection),
        settings(settings),
        engine(selection.width, selection.height, selection.engine, zero_outside, settings.interrupt.function),
        u(selection.width, selection.height),
        v(selection.width, selection.height) {
    if (engine.m_estimator) engine.m_estimator->runSettings = settings;
  }

  bool Ready() { return engine.getStatus() && u && v; }
  bool Take(IWGImage* image, koOF_FIELD_TYPE field, AlignedBuffer<unsigned char>* buffer) {
    return TakeFrame(settings, image, field, fields, buffer) && engine.setNextImage(buffer->data(), field);
  }

  const FieldSelection fields;
  const RunSettings settings;
  ZarnOpticalFlow engine;
  AlignedBuffer<float> u, v;
  AlignedBuffer<unsigned char> first, second;
};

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
  FieldRun run(
      SelectFields(m_image1, m_fieldMode, m_fieldParity, m_image1OtherField, m_image2OtherField, m_outputOtherField),
      m_zeroOutsideDerivs, GetRunSettings());
  const int width = run.fields.width, height = run.fields.height;
  // Fields without a pixel have no flow. Past Verify, what fails is the engine's memory and the frames' buffers.
  if (width == 0 || height == 0) return oxelSuccess;
  if (!run.Ready() || !TakeFrame(run.settings, m_image1, run.fields.first, run.fields, &run.first)) {
    return Fail(oxelErrOutOfMemory);
  }
  if (!run.engine.setInputParams(static_cast<long>(m_maxItersPerLevel), static_cast<int>(m_staticBorder[0]),
                                 static_cast<int>(m_staticBorder[1]), static_cast<int>(m_staticBorder[2]),
                                 static_cast<int>(m_staticBorder[3])) ||
      !run.engine.setNextImage(run.first.data(), run.fields.first) ||
      !run.Take(m_image2, run.fields.second, &run.second)) {
    return Fail(oxelErrOutOfMemory);
  }
  if (!run.engine.generateOpticalFlow(run.u.data(), run.v.data(),
                                      static_cast<int>(std::clamp<int64_t>(m_numLevels, 0, 7)))) {
    return Fail(oxelErrOutOfMemory);
  }
  flow::ForEachRegionRow(run.settings, {0, 0, width, height}, [&](int j) {
    for (int k = 0; k < width; ++k) {
      const int64_t from = int64_t{height - 1 - j} * width + k, to = int64_t{j} * width + k;
      m_flowX[to] = run.u[from];
      m_flowY[to] = -static_cast<double>(run.v[from]);
    }
  });
  return oxelSuccess;
}

int koJXOpticalFlowZarn::Resample(IHMWUnknown* output_unknown, double t) {
  const iptr<IWGImage> output = Query<IWGImage>(output_unknown);
  if (!output || !Query<IWGImage2>(output)) return oxelFailure;
  if (koJXOpticalFlowZarn::Verify() != oxelSuccess) return oxelFailure;
  if (FormatOf(output) != FormatOf(m_image1) || BoundsOf(output) != BoundsOf(m_image1)) return oxelFailure;
  FieldRun run(
      SelectFields(m_image1, m_fieldMode, m_fieldParity, m_image1OtherField, m_image2OtherField, m_outputOtherField),
      m_zeroOutsideDerivs, GetRunSettings());
  const int width = run.fields.width, height = run.fields.height;
  AlignedBuffer<unsigned char> result(int64_t{4} * width, height);
  if (!run.Ready() || !result || !run.Take(m_image1, run.fields.first, &run.first) ||
      !run.Take(m_image2, run.fields.second, &run.second)) {
    return oxelFailure;
  }
  flow::ForEachRegionRow(run.settings, {0, 0, width, height}, [&](int j) {
    for (int k = 0; k < width; ++k) {
      const int64_t to = int64_t{height - 1 - j} * width + k, from = int64_t{j} * width + k;
      run.u[to] = static_cast<float>(m_flowX[from]);
      run.v[to] = static_cast<float>(-m_flowY[from]);
    }
  });
  result.Fill(0);
  if (!run.engine.resampleImage(run.u.data(), run.v.data(), run.first.data(), run.second.data(), result.data(),
                                run.fields.output, nullptr, static_cast<float>(t), koSKIPTYPE{2})) {
    return oxelFailure;
  }
  const Memory memory = MemoryOf(output);
  if (!memory.pixels) return oxelFailure;
  const int rows = std::min(FieldRows(memory.height, run.fields.output), height);
  // The frames were taken into buffers before: an output over an input's memory may take its rows in any order.
  flow::ForEachRegionRow(run.settings, {0, 0, width, rows}, [&](int i) {
    const koOF_FIELD_TYPE field = run.fields.output;
    const int row = field == koOF_FRAME ? memory.height - 1 - i
                                        : (field == run.fields.engine ? memory.height - 1 : memory.height - 2) - 2 * i;
    if (row >= 0)
      CopySwappingRedAndBlue(result.data() + int64_t{4} * width * i, memory.pixels + memory.pitch * row, width);
  });
  return oxelSuccess;
}
