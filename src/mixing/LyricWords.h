/*
 * Keeps words as one run of bytes plus the end offset of each word, so a word starts where the one
 * before it ends. The views handed out point into that buffer and go stale when the list grows, is
 * cleared or is destroyed.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Corvanta {

// A song's lyric words packed into one buffer: a library holds millions of
// them, and a string apiece would cost several times their bytes (and a
// cache load as many constructions).
class LyricWords {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    iterator() = default;
    iterator(const LyricWords* words, size_t at) : words_(words), at_(at) {}
    std::string_view operator*() const { return (*words_)[at_]; }
    iterator& operator++() { return ++at_, *this; }
    iterator operator++(int) { return {words_, at_++}; }
    // Only positions are compared, so both iterators must belong to the same list.
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

   private:
    const LyricWords* words_ = nullptr;
    size_t at_ = 0;
  };

  LyricWords() = default;
  LyricWords(std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) push_back(word);
  }

  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t i) const {
    // With "ab" and "cde" stored, ends_ is {2, 5}: word 1 starts at 2 and runs 3 bytes. The index
    // is not checked.
    const uint32_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(start, ends_[i] - start);
  }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

  void reserve(size_t words, size_t bytes) {
    ends_.reserve(words);
    bytes_.reserve(bytes);
  }
  void push_back(std::string_view word) {
    // Offsets are 32-bit; checking before the append leaves the list unchanged when this throws.
    if (word.size() > UINT32_MAX - bytes_.size()) throw std::length_error("lyric words too long");
    bytes_.append(word);
    ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  }
  void clear() {
    bytes_.clear();
    ends_.clear();
  }

  friend bool operator==(const LyricWords& a, const LyricWords& b) {
    // The offsets matter: {"ab", "c"} and {"a", "bc"} hold the same bytes.
    return a.ends_ == b.ends_ && a.bytes_ == b.bytes_;
  }

 private:
  std::string bytes_;
  std::vector<uint32_t> ends_;
};

}  // namespace Corvanta
