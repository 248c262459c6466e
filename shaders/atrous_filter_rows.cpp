#include "shaders/atrous_filter_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "shaders/atrous_filter_image.h"
#include "shaders/lane_vectors.h"
#include "shaders/row_kernels.h"
#include "shaders/screen_constants.h"

namespace shaders {
namespace {

// Registers as in the per-pixel form.
constexpr std::uint32_t renderRegister = 0;
constexpr std::uint32_t normalRegister = 1;
constexpr std::uint32_t worldRegister = 2;

int wrap(int value, int size) {
  const int rest = value % size;
  return rest < 0 ? rest + size : rest;
}

// Filtered images not in use by a draw, kept with their memory for the next draws (one per
// draw at a time: draws that run at once each take their own).
class ImagePool {
 public:
  AtrousImage* take() {
    const std::lock_guard lock(mutex_);
    if (free_.empty()) {
      all_.push_back(std::make_unique<AtrousImage>());
      return all_.back().get();
    }
    AtrousImage* const image = free_.back();
    free_.pop_back();
    return image;
  }

  void give(AtrousImage* image) {
    const std::lock_guard lock(mutex_);
    free_.push_back(image);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<AtrousImage>> all_;
  std::vector<AtrousImage*> free_;
};

ImagePool& imagePool() {
  static ImagePool pool;
  return pool;
}

template <int Lanes>
[[gnu::always_inline]] inline void exp2ValuesBody(const float* y, float* out, std::size_t count) {
  for (std::size_t i = 0; i < count; i += Lanes) {
    alignas(64) float in[Lanes] = {};
    alignas(64) float result[Lanes];
    const std::size_t lanes = std::min(count - i, std::size_t{Lanes});
    std::copy_n(y + i, lanes, in);
    storeLanes<Lanes>(exp2OfNonPositiveLanes<Lanes>(loadLanes<Lanes>(in)), result);
    std::copy_n(result, lanes, out + i);
  }
}

GLOWROOM_LANE_KERNEL_FORMS(exp2Values, (const float* y, float* out, std::size_t count),
                           (y, out, count))

}  // namespace

void exp2OfNonPositive(std::span<const float> y, std::span<float> out) {
  static const auto form = exp2ValuesForActiveIsa();
  form(y.data(), out.data(), std::min(y.size(), out.size()));
}

void prepareAtrousRows(const softgpu::ShaderResources& resources, void* drawState) {
  AtrousImage* const image = imagePool().take();
  image->filter({resources.texture(renderRegister), resources.texture(normalRegister),
                 resources.texture(worldRegister)},
                resources.constants<FilterConstants>(0));
  new (drawState) AtrousRowState{image};
}

void atrousFilterRow(const softgpu::PixelRow& row, const void* drawState, float* rgba) {
  const AtrousImage& image = *static_cast<const AtrousRowState*>(drawState)->image;
  const int width = image.width();
  const int height = image.height();
  if (width == 0 || height == 0) {
    for (int i = 0; i < row.count; ++i) {
      std::fill_n(rgba + i * 4, 3, 0.0f);
      rgba[i * 4 + 3] = 1.0f;
    }
    return;
  }
  // The run covers texels x .. x + count - 1 of row y of the image (wrapping as the taps do).
  const int x = static_cast<int>(std::floor(row.varyings[0][0] * static_cast<float>(width)));
  const int y =
      wrap(static_cast<int>(std::floor(row.varyings[1][0] * static_cast<float>(height))), height);
  const float* const texels = image.row(y);
  if (x >= 0 && x + row.count <= width) {
    // The tile's next run reads the same columns of the row below: asked for now, so that
    // they come from memory while this run and its blend are done.
    if (y + 1 < height) {
      const auto* next = reinterpret_cast<const std::byte*>(image.row(y + 1) + x * 4);
      for (std::size_t at = 0; at < static_cast<std::size_t>(row.count) * 16; at += 64) {
        __builtin_prefetch(next + at);
      }
    }
    std::copy_n(texels + static_cast<std::size_t>(x) * 4, static_cast<std::size_t>(row.count) * 4,
                rgba);
    return;
  }
  for (int i = 0; i < row.count; ++i) {
    std::copy_n(texels + static_cast<std::size_t>(wrap(x + i, width)) * 4, 4, rgba + i * 4);
  }
}

void releaseAtrousRows(void* drawState) {
  imagePool().give(static_cast<AtrousRowState*>(drawState)->image);
}

static_assert(std::is_trivially_destructible_v<AtrousRowState>);

}  // namespace shaders
