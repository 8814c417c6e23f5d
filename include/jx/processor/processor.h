// The root of all processors, and what a host does with any of them.
#pragma once

#include <cstdint>
#include <new>

#include "jx/base/api.h"
#include "jx/base/error.h"
#include "jx/base/error_codes.h"
#include "jx/base/uid.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_view.h"
#include "jx/processor/channels.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/named.h"
#include "jx/processor/row_runner.h"

/// The root of every effect, converter, generator and analyser.
///
/// A host sets images and parameters, may call Verify, and calls Execute. Both return oxelSuccess, or oxelFailure with
/// the reason in GetLastError. Execute does not call Verify: it refuses only what it could not run safely. Images are
/// borrowed, so the host keeps them alive until Execute returns. One thread at a time uses a processor.
///
/// Copying does not carry over the settings of this class or of the processor bases: a copy has their defaults, and
/// assignment leaves them alone. The Init of each class resets that class's own members, and no others.
class JX_API koJXProcessor {
 public:
  static constexpr const char* m_ClassName = "koJXProcessor";

  koJXProcessor();
  koJXProcessor(const koJXProcessor&) : koJXProcessor() {}
  koJXProcessor& operator=(const koJXProcessor&) { return *this; }
  virtual ~koJXProcessor();

  /// Runs the processor. A run that is interrupted succeeds.
  virtual int Execute() = 0;
  /// Checks the images and parameters. Every override calls its base first.
  virtual int Verify() = 0;

  /// The name of the object's most derived class.
  virtual const char* GetActualClassName() const { return m_ClassName; }
  /// The name of the class through which it is called.
  const char* GetJxClassName() const { return m_ClassName; }

  /// Restores the defaults of the settings below, and clears the last error.
  void Init();
  /// Frees what the class allocated itself: here, nothing.
  void Trash() {}

  /// The channels and rows to write, as koJXMode... bits. The default is koJXModeColor.
  void SetProcessingMode(unsigned mode) { m_nProcessingMode = mode; }
  unsigned GetProcessingMode() const { return m_nProcessingMode; }

  /// How many threads a parallel run may use. The default, 0, lets the thread manager decide. Whatever it is, every row
  /// of a run computes under the floating-point modes of the thread that calls Execute (its flush-to-zero,
  /// denormals-are-zero and rounding modes), so that a run gives the same bytes at any concurrency. The results that
  /// the headers describe are those under the loading thread's modes, which round to nearest: without flush-to-zero
  /// and denormals-are-zero a float run may give other bytes where it meets subnormal numbers
  /// (koJXEnableFTZAndDAZModesIfSupported), and under another rounding mode many runs do, of integer formats too.
  void SetProcessingConcurrency(unsigned concurrency) { m_nProcessingConcurrency = concurrency; }
  unsigned GetProcessingConcurrency() const { return m_nProcessingConcurrency; }

  /// The processor group that is handed to the thread manager. The default is koJXAnyProcessorGroup.
  void SetProcessorGroup(int group) { m_nProcessorGroup = group; }
  int GetProcessorGroup() const { return m_nProcessorGroup; }

  /// A run stops early once `*flag` is non-zero or `function` returns non-zero. Either may be null. A parallel run
  /// calls the function from several threads.
  void SetInterruptFct(int (*function)(), volatile int* flag = nullptr);
  /// The default interrupt function.
  static int AlwaysFalse();

  /// The code is oxelErrNone until something has failed. Success does not clear it.
  const oxelError& GetLastError() const { return m_oLastError; }
  /// May be called from the threads of a parallel run.
  void SetLastError(const oxelError& error);

  /// Asks `object` for an interface without keeping a reference. A null object gives null.
  static void GetImg(IHMWUnknown* object, const _hmwUID& iid, void** out);

  /// Finds the pointers and jumps with which to walk, row after row, a region that starts at (x, y). The field bits of
  /// `mode` say which rows are skipped. Any output may be null, and none is written when there is no image.
  /// - `start`: the region's first pixel on the first row that is not skipped.
  /// - `row_y`: pixel (x, y).
  /// - `row_y1`: pixel (x, y + 1).
  /// - `pixel_size`: bytes per pixel, without a separate alpha plane.
  /// - `jump`: bytes from the end of `width` pixels to the start of the next row that is not skipped.
  /// - `field_jump`: bytes from the end of `width` pixels to the start of the row after the next.
  /// - `alpha_start`: as `start`, in the separate alpha plane. Written only if the format has one.
  /// - `alpha_jump`: as `jump`, likewise.
  ///
  /// A split-field image with no field bit has no single jump: `start` is then the start of its memory and `jump` its
  /// line padding. With both bits they are null and 0.
  static void ExtractJumps(const koJXImageHelper& view, int x, int y, unsigned width, void** start, void** row_y,
                           void** row_y1, unsigned* pixel_size, int* jump, int* field_jump, void** alpha_start,
                           int* alpha_jump, unsigned mode);
  static void ExtractJumps(IWGImage* image, int x, int y, unsigned width, void** start, void** row_y, void** row_y1,
                           unsigned* pixel_size, int* jump, int* field_jump, void** alpha_start, int* alpha_jump,
                           unsigned mode);
  static void ExtractJumps(void* pixels, const _hmwUID& format, int image_width, int image_height, int x, int y,
                           unsigned width, void** start, void** row_y, void** row_y1, unsigned* pixel_size, int* jump,
                           int* field_jump, void** alpha_start, int* alpha_jump, unsigned mode);

  /// The mode, threading and interrupt settings, for code that runs rows on this processor's behalf.
  kojx::RunSettings GetRunSettings() const;

 protected:
  /// Records `code` as the last error and returns oxelFailure.
  int Fail(int code);
  /// oxelSuccess for oxelErrNone, else Fail(code).
  int FailIf(int code) { return code == oxelErrNone ? oxelSuccess : Fail(code); }

  /// Looks at the interrupt flag, then at the interrupt function.
  bool IsInterrupted() const { return GetRunSettings().interrupt.AsksToStop(); }

  /// The whole processed region of the current run, and the views that address it. The pixel bases supply theirs.
  virtual kojx::RowImages GetRowImages() const { return {}; }

  /// Calls `body` for each row of the processed region, and returns oxelSuccess or records the failure:
  ///
  ///     return ForEachRow({.poll = Poll::kAfterEachRow, .parallel = true}, [&](const Row& row) { kernel(row); });
  int ForEachRow(const kojx::RowOptions& options, kojx::RowFunction body);
  /// The same for another region: a band of the processed one, or a bare range of rows.
  int ForEachRow(const koJXBbox2l& region, const kojx::RowOptions& options, kojx::RowFunction body);
  /// The same over the caller's own region and views.
  int ForEachRowOf(const kojx::RowImages& images, const kojx::RowOptions& options, kojx::RowFunction body);
  /// Calls `body` for bands of `region`, in parallel. See kojx::WalkBands.
  int ForEachBand(const koJXBbox2l& region, kojx::BandFunction body);

  enum class Interruptible { kNo, kYes };

  /// The run sequence: PrepareData, then ProcessData unless that failed or the run is interrupted, then always
  /// CleanData. Returns the first failure. A std::bad_alloc from a stage becomes oxelErrOutOfMemory.
  template <class Stages>
  int RunStages(Stages& stages, Interruptible interruptible = Interruptible::kYes) {
    int result = oxelFailure;
    try {
      result = stages.PrepareData();
      const bool interrupted = interruptible == Interruptible::kYes && IsInterrupted();
      if (result == oxelSuccess && !interrupted) result = stages.ProcessData();
    } catch (const std::bad_alloc&) {
      result = Fail(oxelErrOutOfMemory);
    }
    const int cleaned = stages.CleanData();
    return result == oxelSuccess ? cleaned : result;
  }

  int (*m_pfnInterrupt)();
  volatile int* m_pnInterrupt;
  unsigned m_nProcessingMode;
  unsigned m_nProcessingConcurrency;
  int m_nProcessorGroup;
  oxelError m_oLastError;
  int m_bUseSSE2;  ///< Whether SSE2 kernels may be chosen. Fixed at construction.
  /// For the length of a run: its rows go as on one thread, whatever the concurrency, since an image that they read
  /// lies over what they write. GetRunSettings then gives a concurrency of 1.
  bool rows_as_on_one_thread_ = false;
};
