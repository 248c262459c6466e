#pragma once
// Floats from a 64-byte boundary on: planes whose length is a whole number of the widest
// vectors then start on cache lines. The storage grows and is kept, so that memory used again
// from draw to draw is already mapped.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace shaders {

class AlignedFloats {
 public:
  // Room for at least `count` floats; after growing they hold no values worth reading.
  void reserve(std::size_t count) {
    if (count > size()) {
      storage_.resize(count + lineFloats);
      const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
      offset_ = (lineFloats - address / sizeof(float) % lineFloats) % lineFloats;
    }
  }
  float* data() { return storage_.data() + offset_; }
  const float* data() const { return storage_.data() + offset_; }
  std::size_t size() const { return storage_.empty() ? 0 : storage_.size() - lineFloats; }

 private:
  static constexpr std::size_t lineFloats = 64 / sizeof(float);
  std::vector<float> storage_;
  std::size_t offset_ = 0;
};

}  // namespace shaders
