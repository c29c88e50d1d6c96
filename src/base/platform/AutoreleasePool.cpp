/*
 * Keeps a thread-local stack of pools and gives text copies to the innermost one. The constructor
 * pushes, the destructor pops, and autoreleaseCopy goes through current() to keep(), whose buffers
 * are freed with the pool.
 */
#include "base/platform/AutoreleasePool.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "base/platform/Platform.h"

namespace Corvanta {
namespace {

thread_local std::vector<AutoreleasePool*> poolStack;

}  // namespace

AutoreleasePool::AutoreleasePool() { poolStack.push_back(this); }

AutoreleasePool::~AutoreleasePool() {
  if (!onStack_) return;
  auto it = std::find(poolStack.begin(), poolStack.end(), this);
  // An enclosing pool that ended earlier has already taken this one off the stack; its buffers are
  // still freed by the members' destructors.
  if (it == poolStack.end()) return;
  // Pools opened inside this one and never released end with it; they are
  // owned by whoever made them, so they are only taken off the stack.
  poolStack.erase(it, poolStack.end());
}

AutoreleasePool& AutoreleasePool::current() {
  if (!poolStack.empty()) return *poolStack.back();
  // The tag constructor leaves this pool off the stack, so its destructor returns before touching
  // poolStack.
  thread_local AutoreleasePool fallback{Fallback{}};
  return fallback;
}

const char* AutoreleasePool::keep(std::string_view text) {
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.data(), text.size());
  buffer[text.size()] = '\0';
  // Growing the vector moves the owning pointers, not the characters, so pointers returned earlier
  // stay valid.
  buffers_.push_back(std::move(buffer));
  return buffers_.back().get();
}

const wchar_t* AutoreleasePool::keep(std::wstring_view text) {
  auto buffer = std::make_unique<wchar_t[]>(text.size() + 1);
  std::wmemcpy(buffer.get(), text.data(), text.size());
  buffer[text.size()] = L'\0';
  wideBuffers_.push_back(std::move(buffer));
  return wideBuffers_.back().get();
}

int runInAutoreleasePool(PoolFunction fn, void* argument) {
  AutoreleasePool pool;
  try {
    // The result is copied out before the pool ends.
    return fn(argument);
  } catch (...) {
    return 0;
  }
}

AutoreleasePool* createAutoreleasePool() { return new AutoreleasePool(); }

void releaseAutoreleasePool(AutoreleasePool* pool) { delete pool; }

const char* autoreleaseCopy(std::string_view text) { return AutoreleasePool::current().keep(text); }

const wchar_t* autoreleaseCopy(std::wstring_view text) {
  return AutoreleasePool::current().keep(text);
}

}  // namespace Corvanta
