#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace Corvanta {

// One release pool of the calling thread. Making one pushes it on the thread's
// stack; destroying it frees what it owns and pops it (with any pool made
// inside it that is still open). Pools belong to the thread that made them.
class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

  // The innermost pool of this thread; a per-thread fallback pool (freed when
  // the thread ends) when none is open.
  static AutoreleasePool& current();

  const char* keep(std::string_view text);
  const wchar_t* keep(std::wstring_view text);

 private:
  struct Fallback {};
  explicit AutoreleasePool(Fallback) : onStack_(false) {}

  std::vector<std::unique_ptr<char[]>> buffers_;
  std::vector<std::unique_ptr<wchar_t[]>> wideBuffers_;
  bool onStack_ = true;
};

}  // namespace Corvanta
