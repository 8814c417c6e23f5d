// How a processor class gets its name.
#pragma once

#include <algorithm>
#include <cstddef>

#include "jx/base/api.h"

namespace kojx {

/// A string literal that can be a template argument.
template <size_t kSize>
struct JX_API ClassName {
  consteval ClassName(const char (&name)[kSize]) { std::copy_n(name, kSize, text); }
  char text[kSize];
};

/// Derives from `Bases` and gives a processor class its name:
///
///     class JX_API koJXCopyImg : public kojx::Named<"koJXCopyImg", koJXMonadicPixelProcBase> { ... };
template <ClassName kName, class... Bases>
class JX_API Named : public Bases... {
 public:
  using Bases::Bases...;

  static constexpr const char* m_ClassName = kName.text;

  /// The name of the class through which it is called.
  const char* GetJxClassName() const { return m_ClassName; }
  /// The name of the object's most derived class.
  // Not marked `override`: Clang would then want the function above marked too, which overrides only in composites.
  virtual const char* GetActualClassName() const { return GetJxClassName(); }
};

}  // namespace kojx
