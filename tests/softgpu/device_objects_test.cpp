// Resources, addresses, the fence and its event, half floats and presentation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "softgpu/api/device.h"
#include "softgpu/memory/address_space.h"
#include "softgpu/memory/half.h"
#include "softgpu/presentation/presentation.h"
#include "softgpu/presentation/window_stretch.h"
#include "softgpu_fixture.h"

namespace softgpu_test {
namespace {

using softgpu::Format;
using softgpu::ResourceStates;

TEST(Resources, BufferAddressesResolveBackToTheirMemoryUntilReleased) {
  softgpu::Device device;
  softgpu::HeapProperties upload;
  upload.type = softgpu::HeapType::UPLOAD;
  std::shared_ptr<softgpu::Resource> first;
  std::shared_ptr<softgpu::Resource> second;
  device.createCommittedResource(upload, softgpu::HeapFlags::NONE,
                                 softgpu::ResourceDesc::buffer(300), ResourceStates::GENERIC_READ,
                                 nullptr, first);
  device.createCommittedResource(upload, softgpu::HeapFlags::NONE,
                                 softgpu::ResourceDesc::buffer(100), ResourceStates::GENERIC_READ,
                                 nullptr, second);
  // Read while the buffer is alive, because the last check needs the address after the buffer has
  // gone.
  const auto address = second->gpuVirtualAddress();
  // Offset 299 is the last byte of the 300-byte buffer and still resolves to it. Offset 300 is one
  // past the end and must resolve to nothing, so the second buffer may not begin directly where
  // the first one ends either.
  const auto inside = softgpu::resolveAddress(first->gpuVirtualAddress() + 299);
  EXPECT_EQ(inside.resource, first.get());
  EXPECT_EQ(inside.offset, 299u);
  EXPECT_EQ(softgpu::resolveAddress(first->gpuVirtualAddress() + 300).resource, nullptr);
  EXPECT_EQ(softgpu::resolveAddress(address).resource, second.get());
  // This drops the test's only reference, which destroys the buffer. Its address range has to be
  // withdrawn with it, or the lookup would return a dangling pointer.
  second.reset();
  EXPECT_EQ(softgpu::resolveAddress(address).resource, nullptr);
}

TEST(Resources, MapIsRefusedInTheDefaultHeap) {
  softgpu::Device device;
  std::shared_ptr<softgpu::Resource> buffer;
  device.createCommittedResource({}, softgpu::HeapFlags::NONE, softgpu::ResourceDesc::buffer(64),
                                 ResourceStates::COMMON, nullptr, buffer);
  // Made after the buffer, so that the single message counted below can only come from map().
  ValidationLog log;
  void* data = nullptr;
  EXPECT_EQ(buffer->map(0, nullptr, &data), softgpu::E_INVALIDARG);
  EXPECT_EQ(log.messages.size(), 1u);
}

TEST(Resources, OversizedResourceIsRefused) {
  softgpu::Device device;
  std::shared_ptr<softgpu::Resource> buffer;
  // Asks for 1 TiB (2 to the power 40 bytes). The refusal has to arrive as a return code, not as
  // an exception, and must leave the output pointer null.
  EXPECT_EQ(device.createCommittedResource({}, softgpu::HeapFlags::NONE,
                                           softgpu::ResourceDesc::buffer(std::uint64_t{1} << 40),
                                           ResourceStates::COMMON, nullptr, buffer),
            softgpu::E_OUTOFMEMORY);
  EXPECT_EQ(buffer, nullptr);
}

TEST(Resources, WriteToSubresourceFillsTheBoxRowByRow) {
  softgpu::Device device;
  std::shared_ptr<softgpu::Resource> texture;
  // The custom heap with write-back pages gives a texture that the CPU may write directly, which
  // writeToSubresource needs here.
  device.createCommittedResource({softgpu::HeapType::CUSTOM, softgpu::CpuPageProperty::WRITE_BACK,
                                  softgpu::MemoryPool::L0, 0, 0},
                                 softgpu::HeapFlags::NONE,
                                 softgpu::ResourceDesc::texture2D(Format::B8G8R8A8_UNORM, 4, 3),
                                 ResourceStates::GENERIC_READ, nullptr, texture);
  const std::uint8_t source[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
  // The box runs from left 1, top 1, front 0 to right 3, bottom 3, back 1, with the far edges
  // excluded: 2 x 2 texels. At 4 bytes a texel that takes 8 bytes from each source row, the row
  // pitch passed below.
  const softgpu::Box box{1, 1, 0, 3, 3, 1};
  ASSERT_EQ(texture->writeToSubresource(0, &box, source, 8, 16), softgpu::S_OK);
  // The texture's rows are 4 texels of 4 bytes, so row r and texel t begin at byte 16 * r + 4 * t.
  // The last source byte, 16, thus lands at 32 + 8 + 3 = 43.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(texture->memory().data());
  EXPECT_EQ(bytes[16 + 4], 1);       // row 1, texel 1
  EXPECT_EQ(bytes[32 + 8 + 3], 16);  // row 2, texel 2, alpha
  EXPECT_EQ(bytes[0], 0);            // outside the box
  // Takes the report of the refused write, which would otherwise count as unexpected and fail the
  // test.
  ValidationLog log;
  // The right edge of 5 lies beyond the width of 4, so the write must be refused as a whole.
  const softgpu::Box outside{0, 0, 0, 5, 1, 1};
  EXPECT_EQ(texture->writeToSubresource(0, &outside, source, 8, 16), softgpu::E_INVALIDARG);
}

// Copies are spread over the cores in blocks above a size: a small copy, one of whole blocks
// and one ending in a part block all arrive byte for byte.
TEST_F(SoftgpuFixture, CopyResourceCopiesEveryByte) {
  // 1000 bytes, 4 MiB, and 3 MiB with 5 bytes over.
  for (const std::size_t size :
       {std::size_t{1000}, std::size_t{4} << 20, (std::size_t{3} << 20) + 5}) {
    softgpu::HeapProperties heap;
    heap.type = softgpu::HeapType::DEFAULT;
    std::shared_ptr<softgpu::Resource> source;
    std::shared_ptr<softgpu::Resource> destination;
    device.createCommittedResource(heap, softgpu::HeapFlags::NONE,
                                   softgpu::ResourceDesc::buffer(size), ResourceStates::COPY_SOURCE,
                                   nullptr, source);
    device.createCommittedResource(heap, softgpu::HeapFlags::NONE,
                                   softgpu::ResourceDesc::buffer(size), ResourceStates::COPY_DEST,
                                   nullptr, destination);
    for (std::size_t i = 0; i < size; ++i) {
      // i * 7 alone repeats every 256 bytes, so a block copied to the wrong place could go
      // unnoticed. Adding i / 4099 shifts the pattern by one about every 4 KiB: byte 0 holds 0,
      // while byte 4352, which is 17 * 256, holds 1.
      source->memory()[i] = static_cast<std::byte>(i * 7 + i / 4099);
    }
    list->reset(*allocator, nullptr);
    list->copyResource(destination.get(), source.get());
    list->close();
    softgpu::CommandList* lists[] = {list.get()};
    queue.executeCommandLists(lists);
    // Compared without waiting on a fence: the test relies on the queue having run the list by the
    // time executeCommandLists returns.
    EXPECT_EQ(std::memcmp(destination->memory().data(), source->memory().data(), size), 0)
        << size << " bytes";
  }
}

TEST(Fence, EventIsSetWhenTheValueIsReached) {
  softgpu::Fence fence(0);
  auto event = std::make_shared<softgpu::Event>();
  fence.setEventOnCompletion(2, event);
  fence.signal(1);
  // A wait of 0 only polls, so the test cannot hang when the event is not set. The value 1 is
  // below the 2 asked for and must not set it.
  EXPECT_FALSE(event->wait(0));
  fence.signal(2);
  EXPECT_TRUE(event->wait(0));
  EXPECT_FALSE(event->wait(0));          // auto-reset
  fence.setEventOnCompletion(1, event);  // already reached: set at once
  EXPECT_TRUE(event->wait(0));
  // Asking for the already passed value 1 must leave the fence's own value as it was.
  EXPECT_EQ(fence.completedValue(), 2u);
}

TEST(HalfFloat, ConvertsExactValuesRangesAndSpecials) {
  struct Case {
    float value;
    std::uint16_t half;
  };
  // 65504 is the largest finite half, 1e6 overflows to infinity (0x7C00) and 5.9604645e-8 is 2 to
  // the power -24, the smallest subnormal. For 1.5 the biased exponent 15 gives 0x3C00 and the
  // fraction one half adds 0x0200, hence 0x3E00.
  const Case cases[] = {{0.0f, 0x0000},     {1.0f, 0x3C00}, {-2.0f, 0xC000},
                        {65504.0f, 0x7BFF}, {1e6f, 0x7C00}, {5.9604645e-8f, 0x0001},
                        {0.5f, 0x3800},     {1.5f, 0x3E00}};
  for (const Case& c : cases) {
    EXPECT_EQ(softgpu::floatToHalf(c.value), c.half) << c.value;
    float four[4] = {c.value, c.value, c.value, c.value};
    std::uint16_t halves[4];
    // The version that converts four values at once must agree with the one for a single value.
    softgpu::floatsToHalves(four, halves);
    EXPECT_EQ(halves[0], c.half) << c.value;
    // 1e6 became infinity and cannot come back. The other values are exactly representable as
    // halves, so their way back is compared for equality without a tolerance.
    if (c.half != 0x7C00) {
      EXPECT_EQ(softgpu::halfToFloat(c.half), c.value);
    }
  }
  // NaN compares unequal even to itself and has many bit patterns, so only its being NaN is
  // checked.
  EXPECT_TRUE(std::isnan(softgpu::halfToFloat(softgpu::floatToHalf(std::nanf("")))));
}

TEST(Presentation, LinearColourBecomesClampedSrgb) {
  struct Case {
    float linear;
    std::uint8_t srgb;
  };
  // Negative values and NaN give 0, values above 1 give 255. 0.5 takes the power curve: 1.055 *
  // 0.5^(1/2.4) - 0.055 is about 0.7354, times 255 is 187.5, rounded to 188. 0.002 lies on the
  // straight part near black: 0.002 * 12.92 * 255 is about 6.6, rounded to 7.
  const Case cases[] = {{0.0f, 0},   {-1.0f, 0},  {std::nanf(""), 0}, {1.0f, 255},
                        {5.0f, 255}, {0.5f, 188}, {0.002f, 7},        {0.2159f, 128}};
  for (const Case& c : cases) {
    EXPECT_EQ(softgpu::linearToSrgb8(c.linear), c.srgb) << c.linear;
  }
}

// A CPU-writable texture whose bytes are `fill(i)` for byte i.
std::shared_ptr<softgpu::Resource> filledTexture(Format format, std::uint32_t width,
                                                 std::uint32_t height,
                                                 std::uint8_t (*fill)(std::size_t)) {
  // This device is destroyed on return while the texture lives on in the caller, so a resource
  // must stay usable without its device.
  softgpu::Device device;
  std::shared_ptr<softgpu::Resource> texture;
  device.createCommittedResource({softgpu::HeapType::CUSTOM, softgpu::CpuPageProperty::WRITE_BACK,
                                  softgpu::MemoryPool::L0, 0, 0},
                                 softgpu::HeapFlags::NONE,
                                 softgpu::ResourceDesc::texture2D(format, width, height),
                                 ResourceStates::PRESENT, nullptr, texture);
  const auto bytes = texture->memory();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::byte>(fill(i));
  }
  return texture;
}

// Byte i of a 256 x 256 half-float texture: with 8 bytes a texel, the low byte of every half
// runs through all values with the row and the high byte with the column (and their mixes
// in G and B), so every bit pattern occurs, NaNs and infinities among them.
std::uint8_t everyHalfBitPattern(std::size_t i) {
  const std::size_t texel = i / 8;
  // Multiplying by 3, an odd number, modulo 256 still reaches each high byte once along a row. Red
  // at row 0, column 41 is an example: byte 328 gives 0 and byte 329 gives 41 * 3 + 1 = 124,
  // together the half 0x7C00, infinity.
  return static_cast<std::uint8_t>(i % 2 == 0 ? texel / 256 + i % 8 : texel % 256 * 3 + i % 8);
}

// A swap chain of width x height half-float buffers presenting to `surface`.
std::shared_ptr<softgpu::SwapChain> swapChainOnto(std::shared_ptr<softgpu::Surface> surface,
                                                  std::uint32_t width, std::uint32_t height) {
  // The factory and the queue end with this function, yet callers go on presenting, so the swap
  // chain may not depend on either object staying alive.
  softgpu::Factory factory;
  softgpu::CommandQueue queue;
  // Only the size is set. The format stays at the description's default, and the tests that write
  // 8-byte half-float texels into the buffers depend on it.
  softgpu::SwapChainDesc1 desc;
  desc.width = width;
  desc.height = height;
  std::shared_ptr<softgpu::SwapChain> swapChain;
  // An ASSERT cannot be used in a function that returns a value, so a failure is only recorded
  // here and callers check the result for null before using it.
  EXPECT_EQ(factory.createSwapChainForSurface(queue, std::move(surface), desc, swapChain),
            softgpu::S_OK);
  return swapChain;
}

TEST(Presentation, FastConversionGivesTheBytesOfTheStraightforwardOne) {
  // Half floats: every bit pattern. 8-bit texels: a byte pattern.
  struct Case {
    Format format;
    std::uint32_t width, height;
    std::uint8_t (*fill)(std::size_t);
  };
  // The 256 x 256 texture gives each of the 65536 half patterns a place. The 37 x 5 one has a
  // width that is no multiple of 4 or 8, so code working on groups of texels has some left over in
  // each row.
  const Case cases[] = {
      {Format::R16G16B16A16_FLOAT, 256, 256, everyHalfBitPattern},
      {Format::B8G8R8A8_UNORM, 37, 5,
       [](std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / 5); }},
  };
  for (const Case& c : cases) {
    const auto texture = filledTexture(c.format, c.width, c.height, c.fill);
    softgpu::Image8 reference;
    softgpu::Image8 fast;
    // The plain conversion is the reference; the fast one must match it exactly, byte for byte,
    // with no rounding tolerance.
    softgpu::convertForDisplayStraightforward(*texture, reference);
    softgpu::convertForDisplay(*texture, fast);
    EXPECT_EQ(fast.width, reference.width);
    EXPECT_EQ(fast.height, reference.height);
    EXPECT_EQ(fast.rgba, reference.rgba) << "format " << static_cast<int>(c.format);
  }
}

// Stretches what it is shown into window pixels of its own, rows made as it goes.
class StretchingSurface final : public softgpu::Surface {
 public:
  StretchingSurface(std::uint32_t width, std::uint32_t height)
      : pixels(std::size_t{width} * height) {
    // The view points into the vector's storage, so `pixels` must not be resized afterwards, and a
    // copied surface would still draw into the original's pixels. The row pitch is in bytes, 4 for
    // each pixel.
    view = {pixels.data(), width, height, std::size_t{width} * 4, {}};
  }
  // A finished image is wrapped as rows, so both ways of presenting end in the same stretch.
  void present(const softgpu::Image8& image, std::uint32_t syncInterval) override {
    presentRows(softgpu::ImageRows(image), syncInterval);
  }
  // The interval is ignored: nothing here waits for a display.
  void presentRows(const softgpu::PictureRows& rows, std::uint32_t /*syncInterval*/) override {
    softgpu::stretchBilinear(rows, view);
  }
  std::vector<std::uint32_t> pixels;
  softgpu::WindowPixels view;
};

TEST(Presentation, BackBufferRowsConvertedWhileStretchingGiveTheReferencePixels) {
  // Every half-float bit pattern in a back buffer stretched onto
  // a window that is wider and less tall than it, so rows are shared by blocks and skipped.
  auto surface = std::make_shared<StretchingSurface>(601, 97);
  const auto swapChain = swapChainOnto(surface, 256, 256);
  ASSERT_NE(swapChain, nullptr);
  std::shared_ptr<softgpu::Resource> buffer;
  // Buffer 0 is the current one of a new swap chain, so it is the one the first present() shows.
  swapChain->getBuffer(0, buffer);
  const auto bytes = buffer->memory();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::byte>(everyHalfBitPattern(i));
  }
  softgpu::Image8 converted;
  softgpu::convertForDisplayStraightforward(*buffer, converted);
  StretchingSurface reference(601, 97);
  // Takes the slow route, converting the whole picture first and stretching it afterwards. It must
  // give the same pixels as converting rows while they are stretched.
  softgpu::stretchBilinearReference(converted, reference.view);
  swapChain->present(1, 0);
  EXPECT_EQ(surface->pixels, reference.pixels);
}

TEST(Presentation, SwapChainPresentsTheCurrentBufferAndMovesOn) {
  auto surface = std::make_shared<softgpu::MemorySurface>();
  const auto swapChain = swapChainOnto(surface, 2, 1);
  ASSERT_NE(swapChain, nullptr);
  std::shared_ptr<softgpu::Resource> buffer;
  swapChain->getBuffer(0, buffer);
  EXPECT_EQ(buffer->state(), ResourceStates::PRESENT);
  // Two texels of four halves. The first has NaN and the second 0 as alpha, to show that the
  // stored alpha does not reach the picture.
  const std::uint16_t texels[8] = {softgpu::floatToHalf(1.0f),
                                   softgpu::floatToHalf(0.5f),
                                   softgpu::floatToHalf(-3.0f),
                                   0x7E00 /* NaN */,
                                   softgpu::floatToHalf(std::numeric_limits<float>::infinity()),
                                   0,
                                   0,
                                   0};
  std::memcpy(buffer->memory().data(), texels, sizeof texels);
  swapChain->present(1, 0);
  // The index must move from 0 to 1, so the application draws its next frame into another buffer
  // than the one just presented.
  EXPECT_EQ(swapChain->getCurrentBackBufferIndex(), 1u);
  const auto& image = surface->lastImage();
  // 2 x 1 pixels of 4 bytes. The test ends here on any other size, as the loop below reads 8
  // bytes.
  ASSERT_EQ(image.rgba.size(), 8u);
  // Infinity clamps to 255 and -3 to 0, 0.5 becomes 188 through the sRGB curve, and both alphas
  // come out as 255.
  const std::uint8_t expected[8] = {255, 188, 0, 255, 255, 0, 0, 255};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(image.rgba[i], expected[i]) << "byte " << i;
  }
}

}  // namespace
}  // namespace softgpu_test

namespace softgpu_test {
namespace {

TEST(Views, AreWrittenOnlyIntoHeapsOfTheirType) {
  softgpu::Device device;
  std::shared_ptr<softgpu::Resource> target;
  device.createCommittedResource(
      {}, softgpu::HeapFlags::NONE,
      softgpu::ResourceDesc::texture2D(Format::R16G16B16A16_FLOAT, 4, 4,
                                       softgpu::ResourceFlags::ALLOW_RENDER_TARGET),
      ResourceStates::RENDER_TARGET, nullptr, target);
  // The name is set because the validation message is expected to quote it.
  target->setName("view target");
  std::shared_ptr<softgpu::DescriptorHeap> srvHeap;
  // One descriptor of the type for shader views. Both writes below are therefore wrong: the first
  // is a render target view, of another type, and the second has the right type but goes to slot
  // 1, one past the end.
  device.createDescriptorHeap({softgpu::DescriptorHeapType::CBV_SRV_UAV, 1}, srvHeap);
  // Collects the two expected reports, which would otherwise fail the test.
  ValidationLog log;
  device.createRenderTargetView(target.get(), nullptr, srvHeap->cpuDescriptorHandleForHeapStart());
  device.createShaderResourceView(target.get(), nullptr,
                                  srvHeap->cpuDescriptorHandleForHeapStart().offset(1));
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_NE(log.messages[0].find("CreateRenderTargetView on 'view target'"), std::string::npos);
  EXPECT_NE(log.messages[1].find("CreateShaderResourceView"), std::string::npos);
  // A refused view must leave its slot untouched, so slot 0 still holds the empty descriptor after
  // the render target view was turned away.
  const softgpu::Descriptor* first = srvHeap->descriptor(0);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(std::get_if<softgpu::EmptyDescriptor>(first), nullptr);
}

}  // namespace
}  // namespace softgpu_test
