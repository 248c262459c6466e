#include "shared_show_room.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "softgpu/api/resource.h"
#include "softgpu/memory/half.h"

namespace raytracing_test {

// The screens are light sources textured with the effect targets, which nothing draws
// outside the show. Painted with colours that vary across each screen (red along u, green
// along v, blue apart per target), the light the probes find depends on where on the screen
// they meet it, so a hit program that mixes up the barycentrics changes the pictures.
void paintEffectTargets(bench::ShowRoom& room) {
  for (std::size_t t = 0; t < room.effectTargets.size(); ++t) {
    softgpu::Resource& image = *room.effectTargets[t].color;
    if (image.desc().format != softgpu::Format::R16G16B16A16_FLOAT) {
      throw std::logic_error("the effect targets are expected in half floats");
    }
    const std::uint32_t width = image.width();
    const std::uint32_t height = image.height();
    std::vector<float> row(std::size_t{width} * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        row[x * 4 + 0] = static_cast<float>(x) / static_cast<float>(width);
        row[x * 4 + 1] = static_cast<float>(y) / static_cast<float>(height);
        row[x * 4 + 2] = 0.25f * static_cast<float>(t + 1);
        row[x * 4 + 3] = 1.0f;
      }
      softgpu::floatsToHalfBytes(
          row.data(), image.memory().data() + std::size_t{y} * image.rowPitch(), row.size());
    }
  }
}

Images outputImages(const bench::ShowRoom& room) {
  Images images;
  for (const auto& image : room.outputs.images) {
    const auto bytes = image->memory();
    std::vector<std::uint16_t> halves(bytes.size() / 2);
    std::memcpy(halves.data(), bytes.data(), halves.size() * 2);
    images.push_back(std::move(halves));
  }
  return images;
}

bench::ShowRoom& sharedShowRoom() {
  static bench::ShowRoom room;
  static const bool painted = (paintEffectTargets(room), true);
  (void)painted;
  return room;
}

}  // namespace raytracing_test
