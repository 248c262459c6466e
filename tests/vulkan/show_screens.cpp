/*
 * Draws the show's raster passes on softgpu and hands back what a DrawCapture recorded of them,
 * for a screen frame, the loading bar or the filter. The constructor builds the targets, meshes,
 * passes and buffers once, and the capture methods reuse them. Command lists gather in frameLists_
 * until runListsOneByOne submits them singly and empties it. The filter reads the effect targets
 * that a frame leaves behind, so captureFrame has to run before captureFilter for its input to be
 * a drawn picture.
 */
#include "show_screens.h"

#include <cstring>
#include <stdexcept>

#include "content/mesh_builders.h"
#include "gpu/screen_quad.h"
#include "passes/composite_step.h"
#include "passes/screen_backgrounds.h"
#include "passes/sprite_step.h"
#include "show/progress_screen.h"
#include "show/screen_content.h"
#include "softgpu/shading/shader_compiler.h"

namespace vulkan_test {
namespace {

// Root parameters of the filter text: b0, then the tables of t0, t1 and t2.
constexpr std::uint32_t filterConstantsParameter = 0;
constexpr std::uint32_t firstFilterImageParameter = 1;
// The show advances its clock by about a frame between the box's camera and the texts.
constexpr float frameSeconds = 0.016f;

void copyTexels(const gpu::RenderTexture& from, const gpu::RenderTexture& to) {
  const auto source = from.color->memory();
  const auto destination = to.color->memory();
  // The copy below takes the source's byte count, so a smaller destination would be written past
  // its end. Only the byte sizes are compared, not format or dimensions.
  if (source.size() != destination.size()) {
    throw std::runtime_error("render textures of different sizes");
  }
  std::memcpy(destination.data(), source.data(), source.size());
}

}  // namespace

ShowScreens::ShowScreens() : content_(std::make_unique<show::ShowContent>()) {
  if (gpu::initGpuContext(gpu_, std::make_shared<softgpu::MemorySurface>()) != softgpu::S_OK) {
    throw std::runtime_error("softgpu refuses the GPU context");
  }
  // The comparison decides whether a native program still does what its text says: it runs
  // an edited text too, before the program's hash of its text is set anew.
  gpu_.shaderCompiler = std::make_shared<softgpu::ShaderCompiler>(softgpu::TextCheck::ANY_TEXT);
  for (std::size_t i = 0; i < content_->effectTargets.size(); ++i) {
    gpu::createRenderTexture(gpu_, content_->effectTargets[i],
                             "effectTargets[" + std::to_string(i) + "]");
  }
  gpu::createRenderTexture(gpu_, colourCopy_, "outputCopies[0]");
  gpu::createRenderTexture(gpu_, filtered_, "filtered");
  content_->cornellBoxMesh = content::makeCornellBoxMesh(gpu_);
  content_->meshList = content::buildMeshList(gpu_);
  passes::buildScreenPasses(gpu_, content_->passes);
  show::buildProgressPass(gpu_, progressPass_);
  for (gpu::ConstantBuffer& buffer : content_->glyphBuffers) {
    gpu::createConstantBuffer(gpu_, buffer);
  }
  for (gpu::ConstantBuffer& buffer : content_->spriteOffsetBuffers) {
    gpu::createConstantBuffer(gpu_, buffer);
  }
  gpu::createConstantBuffer(gpu_, timeBuffer_);
  if (!gpu::uploadScreenQuad(gpu_, screenQuad_)) {
    throw std::runtime_error("softgpu refuses the screen quad");
  }
  softgpu::DescriptorHeapDesc heap;
  heap.type = softgpu::DescriptorHeapType::CBV_SRV_UAV;
  heap.numDescriptors = 3;
  // captureFilter sets this heap on a command list and takes GPU handles from it, hence shader
  // visible.
  heap.flags = softgpu::DescriptorHeapFlags::SHADER_VISIBLE;
  gpu_.device->createDescriptorHeap(heap, filterHeap_);
  for (std::uint32_t i = 0; i < 3; ++i) {
    softgpu::ShaderResourceViewDesc view;
    view.format = softgpu::Format::R16G16B16A16_FLOAT;
    // Slot i views effectTargets[i]. captureFilter binds the slots in the same order to t0, t1 and
    // t2, so the two loops have to agree.
    gpu_.device->createShaderResourceView(content_->effectTargets[i].color.get(), &view,
                                          filterHeap_->cpuDescriptorHandleForHeapStart().offset(i));
  }
}

ShowScreens::~ShowScreens() {
  gpu::shutdownGpu(gpu_);
  gpu::destroyConstantBuffer(timeBuffer_);
  // content_ itself is freed after this body, when the members are destroyed, so the reference
  // passed here is still valid.
  show::destroyShowContent(*content_);
}

// Executing a list, waiting for it and only then calling endList keeps the draws of two lists
// apart in the capture. Clearing frameLists_ at the end lets captureFrame call this twice without
// submitting its first lists again.
void ShowScreens::runListsOneByOne(DrawCapture& capture) {
  for (softgpu::CommandList* list : frameLists_) {
    softgpu::CommandList* const one[] = {list};
    gpu::executeCommandLists(gpu_, one);
    gpu::waitForGpu(gpu_);
    capture.endList();
  }
  frameLists_.clear();
}

CapturedFrame ShowScreens::captureFrame(float showTime) {
  gpu::resetFrameAllocator(gpu_);
  frameLists_.clear();
  const passes::ScreenFrame frame{gpu_, frameLists_, screenQuad_, showTime};
  DrawCapture capture;
  passes::drawScreenBackgrounds(frame, content_->passes, content_->effectTargets, timeBuffer_);
  // The content gets the earlier clock: for a showTime of 2.0 it is handed 1.984, while the other
  // steps read 2.0 from the frame.
  show::drawScreenContent(frame, *content_, showTime - frameSeconds);
  passes::drawSprite(frame, content_->passes, content_->effectTargets,
                     content_->spriteOffsetBuffers, show::clearColour);
  runListsOneByOne(capture);

  // This copy happens at once on the CPU, so it has to stand after the first runListsOneByOne,
  // which has waited for the lists that draw effectTargets[0]. The composite then samples the
  // copy.
  copyTexels(content_->effectTargets[0], colourCopy_);
  passes::drawComposite(frame, content_->passes, timeBuffer_, colourCopy_);
  runListsOneByOne(capture);

  CapturedFrame passes;
  for (CapturedPass& pass : capture.takePasses()) {
    const std::string name = pass.listName;
    // Two passes with the same list name would share one entry, and the later would replace the
    // earlier.
    passes[name] = std::move(pass);
  }
  return passes;
}

CapturedPass ShowScreens::captureLoadingBar(float fraction) {
  show::FrameLists lists;
  // The progress screen gets its own local lists, so frameLists_ plays no part here and
  // runListsOneByOne is not called. The capture is closed once, after showProgress has returned.
  show::ProgressScreen screen{&lists, &progressPass_, &show::clearColour, &screenQuad_,
                              &timeBuffer_};
  DrawCapture capture;
  show::showProgress(gpu_, screen, fraction);
  capture.endList();
  std::vector<CapturedPass> passes = capture.takePasses();
  if (passes.size() != 1) {
    throw std::runtime_error("the loading screen drew no pass");
  }
  return std::move(passes.front());
}

CapturedPass ShowScreens::captureFilter(const shaders::FilterConstants& constants) {
  // The block is zeroed first, so the bytes behind the constants up to constantBufferSize are
  // defined. The upload buffer is a local that lives until this method returns, which is after
  // runListsOneByOne has waited for the list reading it.
  std::array<std::byte, gpu::constantBufferSize> block{};
  std::memcpy(block.data(), &constants, sizeof constants);
  const auto constantBuffer = gpu::createUploadBuffer(gpu_, block.size(), block.data());
  gpu::ScreenPass& pass = content_->passes.denoisePasses[0];
  gpu::resetFrameAllocator(gpu_);
  softgpu::CommandList& list = gpu::openOnTarget(gpu_, pass, filtered_);
  // The list is opened here directly and not by a step function, so it has to be added by hand for
  // runListsOneByOne to find it.
  frameLists_.push_back(&list);
  gpu::clearTarget(pass, filtered_);
  list.setGraphicsRootConstantBufferView(filterConstantsParameter,
                                         constantBuffer->gpuVirtualAddress());
  softgpu::DescriptorHeap* heaps[] = {filterHeap_.get()};
  list.setDescriptorHeaps(heaps);
  for (std::uint32_t i = 0; i < 3; ++i) {
    // Image i goes to root parameter 1 + i: t0 to parameter 1, t1 to 2 and t2 to 3, since
    // parameter 0 holds the constants.
    list.setGraphicsRootDescriptorTable(firstFilterImageParameter + i,
                                        filterHeap_->gpuDescriptorHandleForHeapStart().offset(i));
  }
  gpu::drawMesh(screenQuad_, list);
  gpu::endPass(pass);
  DrawCapture capture;
  runListsOneByOne(capture);
  std::vector<CapturedPass> passes = capture.takePasses();
  if (passes.size() != 1) {
    throw std::runtime_error("the filter drew no pass");
  }
  return std::move(passes.front());
}

}  // namespace vulkan_test
