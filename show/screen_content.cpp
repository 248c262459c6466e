/*
 * Records the three passes that draw texts and the box onto the effect targets. Each pass opens a
 * command list, clears, draws and ends before the next begins. All draws take their matrices from
 * one array of glyph buffers, split into separate slot ranges per text with slot 0 for the box, so
 * no two draws of a frame share a buffer.
 */
#include "show/screen_content.h"

#include <span>

#include "content/placement.h"
#include "content/text_drawing.h"
#include "core/math.h"
#include "show/camera_route.h"
#include "show/screen_texts.h"

namespace show {
namespace {

constexpr float textDepth = 5.0f;
constexpr float boxScale = 0.01f;  // the Cornell box measures about 5.5 units

// Appends the list as it opens, so the submission order follows the order in which the draw
// functions run. The caller ends the pass after its last draw.
softgpu::CommandList& openPass(const passes::ScreenFrame& frame, gpu::ScreenPass& pass,
                               const gpu::RenderTexture& target) {
  softgpu::CommandList& list = gpu::openOnTarget(frame.gpu, pass, target);
  frame.frameLists.push_back(&list);
  return list;
}

void drawScreenText(ShowContent& content, softgpu::CommandList& list, const ScreenText& text,
                    core::Float4 pen, float size) {
  // One buffer per character: the 26 characters of welcomeBanner take slots 13 to 38. The range
  // must fit in glyphBufferCount, since subspan does not check it.
  const std::span<gpu::ConstantBuffer> slots =
      std::span(content.glyphBuffers).subspan(text.firstSlot, text.text.size());
  content::drawText(content.meshList, slots, list, text.text, pen, size, textView(),
                    showProjection(screenPictureAspect));
}

void drawTitles(const passes::ScreenFrame& frame, ShowContent& content) {
  gpu::ScreenPass& pass = content.passes.textPassA;
  const gpu::RenderTexture& target = content.effectTargets[0];
  softgpu::CommandList& list = openPass(frame, pass, target);
  gpu::clearTargetDepth(pass, target);
  // At 6 s this is 0.4, which makes the subtitle 0.2. Before 5 s both texts are still recorded, at
  // size 0.
  const float size = titleSize(frame.showTime);
  drawScreenText(content, list, titleText, {-1.1f, 1.0f, textDepth, 0.0f}, size);
  drawScreenText(content, list, subtitleText, {-1.5f, -0.4f, textDepth, 0.0f}, 0.5f * size);
  gpu::endPass(pass);
}

void drawWelcomeBanner(const passes::ScreenFrame& frame, ShowContent& content) {
  gpu::ScreenPass& pass = content.passes.textPassB;
  const gpu::RenderTexture& target = content.effectTargets[1];
  softgpu::CommandList& list = openPass(frame, pass, target);
  gpu::clearTargetDepth(pass, target);
  // Only the pen's x moves: at 5 s the scroll has covered 20 units and x is 0.
  drawScreenText(content, list, welcomeBanner,
                 {bannerScroll(frame.showTime), -1.0f, textDepth, 0.0f}, 1.0f);
  gpu::endPass(pass);
}

void drawTurningBox(ShowContent& content, softgpu::CommandList& list, float showTimeBefore) {
  const core::Matrix model = content::makeModelMatrix({}, {}, {boxScale, boxScale, boxScale, 0.0f});
  // Row-vector order: model, then view, then projection. The model matrix is the same in every
  // frame, so the turning comes from the orbiting camera alone.
  const core::Matrix mvp = core::matrixMultiply(
      core::matrixMultiply(model, orbitView(showTimeBefore)), showProjection(screenPictureAspect));
  // The program reads the matrix column-major, so the row-major product goes in transposed.
  gpu::setMatrix(content.glyphBuffers[boxSlot], list, core::matrixTranspose(mvp));
  gpu::drawIndexedMesh(content.cornellBoxMesh.vertexBuffer, list,
                       content.cornellBoxMesh.indexBuffer);
}

void drawBoxPicture(const passes::ScreenFrame& frame, ShowContent& content, float showTimeBefore) {
  gpu::ScreenPass& pass = content.passes.boxPass;
  const gpu::RenderTexture& target = content.effectTargets[2];
  softgpu::CommandList& list = openPass(frame, pass, target);
  gpu::clearTarget(pass, target);
  // The box and the banner share one pass and one list, with the box recorded first.
  drawTurningBox(content, list, showTimeBefore);
  drawScreenText(content, list, greetingBanner,
                 {bannerScroll(frame.showTime), 2.5f, textDepth, 0.0f},
                 greetingBannerSize(frame.showTime));
  gpu::endPass(pass);
}

}  // namespace

void drawScreenContent(const passes::ScreenFrame& frame, ShowContent& content,
                       float showTimeBefore) {
  drawTitles(frame, content);
  drawWelcomeBanner(frame, content);
  drawBoxPicture(frame, content, showTimeBefore);
}

}  // namespace show
