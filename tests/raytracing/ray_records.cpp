// raytracing-ray-records: every ray the show room's batched dispatch traces at one show time,
// as a file, and a comparison of two such files made on different processors.
//
//   raytracing-ray-records write T FILE
//   raytracing-ray-records compare FILE FILE
//
// The comparison walks each pixel's rays in the order its programs traced them, up to the
// first ray on which the two runs part. Parting on a ray whose inputs (origin, direction,
// extent, mask, nesting) are the same bits on both sides, with another hit (instance,
// triangle, distance or barycentrics), is the ray
// tracer's doing; parting on the inputs means the programs computed something else before
// they traced. Prints the count of each; status 1 when any pixel parted on its inputs.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "shared_show_room.h"
#include "softgpu/raytracing/ray_observer.h"

namespace {

// One ray as written to the file: its inputs, then what the trace found.
struct Record {
  float origin[3];
  float direction[3];
  float tMin;
  float tMax;
  std::uint32_t mask;
  std::uint32_t nesting;
  std::uint32_t hit;  // 0 miss, 1 hit, 2 hit where only the hit counts
  std::uint32_t instanceIndex;
  std::uint32_t primitiveIndex;
  float hitT;
  float barycentrics[2];
};

bool sameInputs(const Record& a, const Record& b) {
  return std::memcmp(&a, &b, offsetof(Record, hit)) == 0;
}

bool sameRecord(const Record& a, const Record& b) {
  return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

class FrameRays final : public softgpu::RayObserver {
 public:
  FrameRays(std::uint32_t width, std::uint32_t height)
      : width_(width), pixels_(std::size_t{width} * height) {}

  void observe(const softgpu::ObservedRay& ray) override {
    Record record{};
    std::copy_n(ray.ray.origin, 3, record.origin);
    std::copy_n(ray.ray.direction, 3, record.direction);
    record.tMin = ray.ray.tMin;
    record.tMax = ray.ray.tMax;
    record.mask = ray.instanceInclusionMask;
    record.nesting = ray.nesting;
    record.hit = ray.hit ? (ray.hitOnly ? 2u : 1u) : 0u;
    if (ray.hit && !ray.hitOnly) {
      record.instanceIndex = ray.instanceIndex;
      record.primitiveIndex = ray.primitiveIndex;
      record.hitT = ray.hitT;
      std::copy_n(ray.barycentrics, 2, record.barycentrics);
    }
    // Calls come from the dispatch's threads at once; a pixel's own come in order.
    const std::lock_guard lock(mutex_);
    pixels_[std::size_t{ray.y} * width_ + ray.x].push_back(record);
  }

  const std::vector<std::vector<Record>>& pixels() const { return pixels_; }

 private:
  std::uint32_t width_;
  std::mutex mutex_;
  std::vector<std::vector<Record>> pixels_;
};

// The file: per pixel in row order, its ray count and its records.
int write(float t, const char* path) {
  bench::ShowRoom& room = raytracing_test::sharedShowRoom();
  const softgpu::Resource& image = *room.outputs.images[0];
  FrameRays rays(image.width(), image.height());
  room.buildFrame(t);
  {
    const softgpu::ScopedDeviceSettings settings(*room.gpu.device, {.rayObserver = &rays});
    room.submit(room.recordDispatch());
  }
  std::ofstream out(path, std::ios::binary);
  for (const auto& pixel : rays.pixels()) {
    const auto count = static_cast<std::uint32_t>(pixel.size());
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    out.write(reinterpret_cast<const char*>(pixel.data()),
              static_cast<std::streamsize>(pixel.size() * sizeof(Record)));
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "raytracing-ray-records: cannot write %s\n", path);
    return 2;
  }
  return 0;
}

bool read(const char* path, std::vector<std::vector<Record>>& pixels) {
  std::ifstream in(path, std::ios::binary);
  std::uint32_t count = 0;
  while (in.read(reinterpret_cast<char*>(&count), sizeof count)) {
    std::vector<Record>& pixel = pixels.emplace_back(count);
    if (!in.read(reinterpret_cast<char*>(pixel.data()),
                 static_cast<std::streamsize>(count * sizeof(Record)))) {
      return false;
    }
  }
  return in.eof() && !pixels.empty();
}

int compare(const char* first, const char* second) {
  std::vector<std::vector<Record>> a;
  std::vector<std::vector<Record>> b;
  if (!read(first, a) || !read(second, b) || a.size() != b.size()) {
    std::fprintf(stderr, "raytracing-ray-records: %s and %s are not two records of one frame\n",
                 first, second);
    return 2;
  }
  std::size_t rays = 0;
  std::size_t alike = 0;
  std::size_t onHits = 0;
  std::size_t onInputs = 0;
  for (std::size_t p = 0; p < a.size(); ++p) {
    rays += a[p].size();
    const auto parting =
        std::mismatch(a[p].begin(), a[p].end(), b[p].begin(), b[p].end(), sameRecord);
    if (parting.first == a[p].end() && parting.second == b[p].end()) {
      ++alike;
    } else if (parting.first != a[p].end() && parting.second != b[p].end() &&
               sameInputs(*parting.first, *parting.second)) {
      ++onHits;
    } else if (++onInputs <= 10) {
      std::printf("pixel %zu of %zu parts on the inputs of its ray %td\n", p, a.size(),
                  parting.first - a[p].begin());
    }
  }
  std::printf(
      "%zu rays, %zu pixels: %zu alike, %zu part on a hit of the same ray, %zu part on "
      "a ray's inputs\n",
      rays, a.size(), alike, onHits, onInputs);
  return onInputs == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
    return write(std::strtof(argv[2], nullptr), argv[3]);
  }
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) {
    return compare(argv[2], argv[3]);
  }
  std::fprintf(stderr,
               "usage: raytracing-ray-records write T FILE\n"
               "       raytracing-ray-records compare FILE FILE\n");
  return 2;
}
