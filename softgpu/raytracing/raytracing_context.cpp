/*
 * Runs the programs of a ray dispatch around the tracing itself: ray generation per pixel or per
 * tile, then the batch forms of closest-hit and miss programs on rays already traced. For a traced
 * set, the observer sees the pending rays first, collectBatchCalls sorts them into hit and miss
 * calls, and the batches run and clear the flag of each ray they finish. Rays still flagged are
 * left to the caller, to go on through runTracedRayPrograms. Pixel, depth and current record are
 * plain members that change as programs nest, so one context serves one thread at a time, while
 * the dispatch tables are read through a const reference.
 */
#include "softgpu/raytracing/raytracing_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "softgpu/api/root_signature.h"
#include "softgpu/memory/format.h"
#include "softgpu/memory/half.h"
#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/raytracing/ray_batch.h"
#include "softgpu/raytracing/ray_observer.h"
#include "softgpu/raytracing/ray_waiter.h"
#include "softgpu/raytracing/state_object.h"
#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

// The exchange returns the old value, so when several threads meet a misuse at once exactly one
// reports it. Later problems of the same dispatch are dropped, even of another kind.
void reportOnce(const DispatchTables& tables, const std::string& problem) {
  if (!tables.reported.exchange(true)) {
    reportValidationError("DispatchRays", "shader tables", problem);
  }
}

// Asks for the cache lines of every output's texels inside `tile`. A program for whole tiles
// writes them once its rays are traced; fetched now, they arrive while the rays are traced
// instead of each write waiting for its line.
void prefetchOutputTile(const DispatchTables& tables, const PixelRect& tile) {
  constexpr std::size_t lineBytes = 64;
  for (const OutputImage& image : tables.outputs) {
    // An output may be unbound or smaller than the dispatch. Past this test the tile starts inside
    // the image, and the std::min calls below clip its far edges.
    if (image.texels == nullptr || tile.x0 >= image.width) {
      continue;
    }
    const std::size_t texelBytes = bytesPerElement(image.format);
    const std::size_t first = std::size_t{tile.x0} * texelBytes;
    const std::size_t end = std::size_t{std::min(tile.x1, image.width)} * texelBytes;
    for (std::uint32_t y = tile.y0; y < std::min(tile.y1, image.height); ++y) {
      const std::byte* row = image.texels + std::size_t{y} * image.rowPitch;
      // Rounds the start down to a multiple of 64 bytes from the row's start. With 8-byte texels
      // and x from 5 to 13, first is 40 and end is 104, so the offsets fetched are 0 and 64.
      for (std::size_t offset = first & ~(lineBytes - 1); offset < end; offset += lineBytes) {
        __builtin_prefetch(row + offset, 0, 3);
      }
    }
  }
}

}  // namespace

// The tables are kept by reference and must outlive the context. The observer pointer is read from
// the settings once, here.
RayTracingContext::RayTracingContext(const DispatchTables& tables, RayWaiter* waiter)
    : tables_(tables), waiter_(waiter), observer_(tables.settings.rayObserver) {}

void RayTracingContext::writeOutputRow(std::uint32_t reg, std::uint32_t x, std::uint32_t y,
                                       const core::Float4* values, std::uint32_t count) {
  if (reg >= DispatchTables::outputSlots) {
    return;
  }
  const OutputImage& image = tables_.outputs[reg];
  if (image.texels == nullptr || x >= image.width || y >= image.height) {
    return;
  }
  // x is below the width here, so the subtraction cannot wrap. In an image 100 texels wide, 8
  // texels from x = 96 are cut to 4.
  const std::uint32_t inside = std::min(count, image.width - x);
  std::byte* row = image.texels + std::size_t{y} * image.rowPitch;
  const auto* floats = reinterpret_cast<const float*>(values);
  // Half-float texels take 8 bytes, four halves each; the other formats are written as four 32-bit
  // floats, 16 bytes a texel, just as writeOutput does.
  if (image.format == Format::R16G16B16A16_FLOAT) {
    floatsToHalfBytes(floats, row + std::size_t{x} * 8u, std::size_t{inside} * 4u);
  } else {
    std::memcpy(row + std::size_t{x} * 16u, floats, std::size_t{inside} * 16u);
  }
}

// Needs a non-null observer_, which its callers test. It runs before the depth is raised for the
// ray's programs, so depth_ is still the nesting of the program that traced the ray, 0 for ray
// generation.
void RayTracingContext::observe(const RayDesc& ray, const TraceArguments& arguments,
                                const void* payload, bool hit, const RTCRayHit& rayHit) const {
  ObservedRay observed;
  observed.x = pixelX_;
  observed.y = pixelY_;
  observed.nesting = depth_;
  observed.ray = ray;
  observed.instanceInclusionMask = arguments.instanceInclusionMask;
  observed.payload = payload;
  observed.hit = hit;
  observed.hitOnly = detail::occlusionOnly(arguments.rayFlags);
  // For a miss the other fields of rayHit may never have been written: prepareRay sets only the
  // two ids when it refuses a ray.
  if (hit && !observed.hitOnly) {
    observed.instanceIndex = rayHit.hit.instID[0];
    observed.primitiveIndex = rayHit.hit.primID;
    observed.hitT = rayHit.ray.tfar;
    observed.barycentrics[0] = rayHit.hit.u;
    observed.barycentrics[1] = rayHit.hit.v;
  }
  observer_->observe(observed);
}

namespace {

// The results of a traceRaysOfPixels call ray by ray, as collectBatchCalls reads them: from
// an array of RTCRayHits, or from a stream's arrays.
struct RayHitArray {
  // Offers the same member functions as RayHitStreamResults, so the templates below work on either
  // layout.
  std::span<const RTCRayHit> results;
  std::uint32_t geomID(std::size_t i) const { return results[i].hit.geomID; }
  std::uint32_t instID(std::size_t i) const { return results[i].hit.instID[0]; }
  std::uint32_t primID(std::size_t i) const { return results[i].hit.primID; }
  float u(std::size_t i) const { return results[i].hit.u; }
  float v(std::size_t i) const { return results[i].hit.v; }
  float tfar(std::size_t i) const { return results[i].ray.tfar; }
  const RTCRayHit& rayHit(std::size_t i) const { return results[i]; }
};

// The stream's arrays are found once: read through the stream, their places would be read
// again after every store of a call.
struct RayHitStreamResults {
  explicit RayHitStreamResults(const RayHitStream& stream)
      : results(stream),
        geomIDs(stream.geomIDs()),
        instIDs(stream.instIDs()),
        primIDs(stream.primIDs()),
        us(stream.us()),
        vs(stream.vs()),
        tfars(stream.tfars()) {}
  // Copying this struct copies the reference and the pointers, not the results, so the stream must
  // outlive the copies too.
  const RayHitStream& results;
  const std::uint32_t* geomIDs;
  const std::uint32_t* instIDs;
  const std::uint32_t* primIDs;
  const float* us;
  const float* vs;
  const float* tfars;
  std::uint32_t geomID(std::size_t i) const { return geomIDs[i]; }
  std::uint32_t instID(std::size_t i) const { return instIDs[i]; }
  std::uint32_t primID(std::size_t i) const { return primIDs[i]; }
  float u(std::size_t i) const { return us[i]; }
  float v(std::size_t i) const { return vs[i]; }
  float tfar(std::size_t i) const { return tfars[i]; }
  RTCRayHit rayHit(std::size_t i) const { return results.rayHit(i); }
};

}  // namespace

template <class Hits>
void RayTracingContext::observePixelRays(std::span<const PixelRay> rays,
                                         const TraceArguments& arguments, const Hits& results,
                                         std::span<const char> pending) {
  for (std::size_t i = 0; i < rays.size(); ++i) {
    if (pending[i] != 0) {
      // observe takes the pixel from the context, which here serves many pixels, so it is set for
      // each ray.
      pixelX_ = rays[i].x;
      pixelY_ = rays[i].y;
      observe(rays[i].ray, arguments, rays[i].payload, results.geomID(i) != RTC_INVALID_GEOMETRY_ID,
              results.rayHit(i));
    }
  }
}

// traceRay returns right after this, with the payload untouched and no program run. With a limit
// of 1, ray generation at depth 0 may trace, but a closest-hit program at depth 1 may not.
void RayTracingContext::reportTooDeep() const {
  reportOnce(tables_, "TraceRay nested deeper than the pipeline's recursion limit of " +
                          std::to_string(tables_.maxRecursionDepth));
}

void RayTracingContext::reportMissingHitGroup(std::uint64_t index) const {
  reportOnce(tables_,
             "hit-group record " + std::to_string(index) + " lies outside the hit-group table");
}

void RayTracingContext::reportMissingMiss(std::uint32_t missShaderIndex) const {
  reportOnce(tables_,
             "miss record " + std::to_string(missShaderIndex) + " lies outside the miss table");
}

// Used when there is no waiter. intersect calls it only for rays prepareRay accepted; the hit is
// written over the miss that prepareRay left in rayHit.
void RayTracingContext::traceAtOnce(RTCRayHit& rayHit) const {
  traceSingleRay(tables_.scene->scene(), rayHit);
}

// Restarts the naming of TraceRay calls at level 0 with the same seed for every pixel, so equal
// paths of calls get equal positions in different pixels. depth_ needs no reset: it starts at 0,
// and whatever raises it for nested programs puts it back.
void RayTracingContext::runRayGeneration(std::uint32_t x, std::uint32_t y) {
  pixelX_ = x;
  pixelY_ = y;
  positions_[0] = detail::rayGenerationPosition;
  tracedRays_[0] = 0;
  current_ = &tables_.rayGeneration;
  if (current_->group != nullptr) {
    current_->group->entry->rayGeneration(*this, x, y);
  }
}

// Must have returned true before runRayGenerationTile is called, which uses the group and its tile
// function without testing them.
bool RayTracingContext::hasRayGenerationTile() const {
  const ShaderGroup* group = tables_.rayGeneration.group;
  return group != nullptr && group->entry->rayGenerationTile != nullptr;
}

// The calls of a traceRaysOfPixels call that batches can take, in ray order, with their
// rays: per hit its batch function; the misses all go to the one miss program's. The lists
// keep the length of the longest call so far; the counts say how much of them is in use,
// so that filling them is plain stores rather than growing vectors.
struct RayTracingContext::ProgramBatchCalls {
  // Entry k of hits, hitFunctions and hitRays describes one call; hitRays[k] is its index among
  // the rays, and so in the pending flags. misses and missRays pair up the same way.
  std::vector<HitCall> hits;
  std::vector<ClosestHitBatchFunction> hitFunctions;
  std::vector<std::size_t> hitRays;
  std::size_t hitCount = 0;
  MissBatchFunction missBatch = nullptr;
  std::vector<MissCall> misses;
  std::vector<std::size_t> missRays;
  std::size_t missCount = 0;

  // Room for the calls of `rays` rays, none in use.
  void start(std::size_t rays) {
    // The five lists grow together, so testing one is enough. Each gets room for all the rays,
    // since they may all hit or all miss.
    if (hits.size() < rays) {
      hits.resize(rays);
      hitFunctions.resize(rays);
      hitRays.resize(rays);
      misses.resize(rays);
      missRays.resize(rays);
    }
    hitCount = 0;
    // collectBatchCalls sets this only for a miss index inside the table; without the reset, the
    // function of an earlier call would stay.
    missBatch = nullptr;
    missCount = 0;
  }

  // The parts of the lists in use.
  std::span<HitCall> hitsInUse() { return {hits.data(), hitCount}; }
  std::span<ClosestHitBatchFunction> hitFunctionsInUse() { return {hitFunctions.data(), hitCount}; }
  std::span<const std::size_t> hitRaysInUse() const { return {hitRays.data(), hitCount}; }
  std::span<MissCall> missesInUse() { return {misses.data(), missCount}; }
  std::span<const std::size_t> missRaysInUse() const { return {missRays.data(), missCount}; }
};

namespace {

// Hands `function` its calls and clears the pending flag of the rays whose calls it finished.
template <class Call, class Function>
void runBatch(RayTracingContext& context, Function function, std::span<Call> calls,
              std::span<const std::size_t> rays, std::span<char> pending) {
  // A call the function leaves unfinished keeps its ray's flag set, so that ray's program still
  // runs in its single form.
  function(context, calls);
  for (std::size_t k = 0; k < calls.size(); ++k) {
    if (calls[k].finished) {
      pending[rays[k]] = 0;
    }
  }
}

// runBatch for each batch function of the hits, with its calls in ray order.
void runHitBatches(RayTracingContext& context, std::span<HitCall> calls,
                   std::span<ClosestHitBatchFunction> functions, std::span<const std::size_t> rays,
                   std::span<char> pending) {
  if (calls.empty()) {
    return;
  }
  // With a single function the calls are handed over where they lie, without being copied into a
  // batch of their own.
  if (std::all_of(functions.begin(), functions.end(),
                  [&](ClosestHitBatchFunction f) { return f == functions.front(); })) {
    runBatch(context, functions.front(), calls, rays, pending);
    return;
  }
  thread_local std::vector<HitCall> batch;
  thread_local std::vector<std::size_t> batchRays;
  // Makes one batch per distinct function and marks the calls taken by nulling their entry, which
  // works because collectBatchCalls never stores a null function. With functions A B A B, the
  // first pass takes calls 0 and 2, the second 1 and 3, and the last two entries are skipped.
  for (std::size_t first = 0; first < calls.size(); ++first) {
    const ClosestHitBatchFunction function = functions[first];
    if (function == nullptr) {
      continue;
    }
    batch.clear();
    batchRays.clear();
    for (std::size_t k = first; k < calls.size(); ++k) {
      if (functions[k] == function) {
        batch.push_back(calls[k]);
        batchRays.push_back(rays[k]);
        functions[k] = nullptr;
      }
    }
    runBatch(context, function, std::span<HitCall>(batch), std::span<const std::size_t>(batchRays),
             pending);
  }
}

}  // namespace

// The function stays null when the record lies outside the table, has no group, or its program has
// no batch form. The instance and geometry are filled in even then, so that the caller remembers a
// failed look-up as well and does not repeat it for the next ray on the same geometry.
RayTracingContext::HitBatchLookUp RayTracingContext::lookUpBatch(
    std::uint32_t instance, std::uint32_t geometry, const TraceArguments& arguments) const {
  HitBatchLookUp found;
  found.instance = instance;
  found.geometry = geometry;
  // With contribution 1, multiplier 2, geometry 3 and an instance contribution of 4 the index is 1
  // + 2 * 3 + 4 = 11. The sum is formed in 64 bits, so a large product does not wrap round to a
  // valid record.
  const std::uint64_t index =
      hitGroupIndex(instance, geometry, arguments.rayContributionToHitGroupIndex,
                    arguments.multiplierForGeometryContributionToHitGroupIndex);
  if (index >= tables_.hitGroupRecords.size()) {
    return found;  // reported when the ray runs alone
  }
  const ResolvedRecord& record = tables_.hitGroupRecords[index];
  if (record.group == nullptr) {
    return found;
  }
  found.record = &record;
  found.function = record.group->entry->closestHitBatch;
  found.instanceID = tables_.scene->instances[found.instance].instanceID;
  return found;
}

// Only sorts: it runs no program and clears no flag. A ray that fits no batch is passed over and
// stays pending. The lists must already have room for all the rays, which start() provides, as the
// stores here check no bounds.
template <class Hits>
void RayTracingContext::collectBatchCalls(std::span<const PixelRay> rays,
                                          const TraceArguments& arguments, const Hits& results,
                                          std::span<const char> pending,
                                          ProgramBatchCalls& calls) const {
  // An index outside the table is not reported here: the misses stay pending, and runMiss reports
  // it when one of them runs alone.
  if (arguments.missShaderIndex < tables_.missRecords.size()) {
    const ShaderGroup* group = tables_.missRecords[arguments.missShaderIndex].group;
    calls.missBatch = group != nullptr ? group->entry->missBatch : nullptr;
  }
  // The lists and counts in locals: stores through the lists cannot then touch the counts.
  HitCall* hits = calls.hits.data();
  ClosestHitBatchFunction* hitFunctions = calls.hitFunctions.data();
  std::size_t* hitRays = calls.hitRays.data();
  std::size_t hitCount = 0;
  MissCall* misses = calls.misses.data();
  std::size_t* missRays = calls.missRays.data();
  std::size_t missCount = 0;
  const bool missesBatched = calls.missBatch != nullptr;
  // Read once rather than per ray: the stores into the lists could otherwise touch them.
  const bool hitsRunPrograms = !detail::occlusionOnly(arguments.rayFlags);
  const bool exactBarycentrics = tables_.settings.exactBarycentrics;
  // Starts with invalid ids. A hit's geometry is never the invalid one, so the first hit always
  // looks its record up.
  HitBatchLookUp lookedUp;
  // A copy in a local, which no store of the loop can touch.
  const Hits found = results;
  for (std::size_t i = 0; i < rays.size(); ++i) {
    if (pending[i] == 0) {
      continue;
    }
    const std::uint32_t geometry = found.geomID(i);
    // Each call is filled in place: one built apart and copied would be read back in wider
    // pieces than it was written, which stalls the processor.
    if (geometry == RTC_INVALID_GEOMETRY_ID) {
      if (missesBatched) {
        MissCall& miss = misses[missCount];
        miss.payload = rays[i].payload;
        miss.x = rays[i].x;
        miss.y = rays[i].y;
        miss.finished = false;
        missRays[missCount++] = i;
      }
      continue;
    }
    if (!hitsRunPrograms) {
      continue;  // no closest-hit program runs, and the hit names no surface
    }
    // Neighbouring rays mostly meet the same geometry: its record is looked up again only
    // when the instance or the geometry changes.
    const std::uint32_t instance = found.instID(i);
    if (instance != lookedUp.instance || geometry != lookedUp.geometry) {
      lookedUp = lookUpBatch(instance, geometry, arguments);
    }
    if (lookedUp.function == nullptr) {
      continue;
    }
    HitCall& call = hits[hitCount];
    call.payload = rays[i].payload;
    // The same choice as in barycentricsOf, so a program reads the same attributes whether it runs
    // in a batch or alone.
    call.attributes = exactBarycentrics
                          ? hitBarycentrics(*tables_.scene, found.rayHit(i))
                          : BuiltInTriangleIntersectionAttributes{{found.u(i), found.v(i)}};
    call.hit.primitiveIndex = found.primID(i);
    call.hit.instanceIndex = instance;
    call.hit.instanceID = lookedUp.instanceID;
    call.hit.rayTCurrent = found.tfar(i);
    call.x = rays[i].x;
    call.y = rays[i].y;
    // A batch covers hits with different records, as it is formed by function, and current_ is not
    // moved to any of them. The program reaches its local buffers through this pointer.
    call.record = lookedUp.record;
    call.finished = false;
    hitFunctions[hitCount] = lookedUp.function;
    hitRays[hitCount++] = i;
  }
  calls.hitCount = hitCount;
  calls.missCount = missCount;
}

void RayTracingContext::runProgramBatches(std::span<const PixelRay> rays,
                                          const TraceArguments& arguments,
                                          std::span<const RTCRayHit> results,
                                          std::span<char> pending) {
  runProgramBatchesOf(rays, arguments, RayHitArray{results}, pending);
}

void RayTracingContext::runProgramBatches(std::span<const PixelRay> rays,
                                          const TraceArguments& arguments,
                                          const RayHitStream& results, std::span<char> pending) {
  runProgramBatchesOf(rays, arguments, RayHitStreamResults(results), pending);
}

// The template behind both overloads of runProgramBatches, which differ only in how the results
// are read.
template <class Hits>
void RayTracingContext::runProgramBatchesOf(std::span<const PixelRay> rays,
                                            const TraceArguments& arguments, const Hits& results,
                                            std::span<char> pending) {
  // Has to come first: the batches clear flags, which would hide rays from the observer, and may
  // write payloads it should see as they were before.
  if (observer_ != nullptr) {
    observePixelRays(rays, arguments, results, pending);
  }
  thread_local ProgramBatchCalls calls;
  calls.start(rays.size());
  collectBatchCalls(rays, arguments, results, pending, calls);
  const std::uint32_t callerDepth = depth_;
  // Batch programs run one level below their caller, as in runTracedRayPrograms, so a TraceRay
  // they make is held to the same recursion limit and traceRaysOfPixels refuses them.
  depth_ = callerDepth + 1;
  // A count above 0 also means missBatch is set, since misses are collected only when it is.
  if (calls.missCount > 0) {
    runBatch(*this, calls.missBatch, calls.missesInUse(), calls.missRaysInUse(), pending);
  }
  runHitBatches(*this, calls.hitsInUse(), calls.hitFunctionsInUse(), calls.hitRaysInUse(), pending);
  depth_ = callerDepth;
}

// The tracer is installed only while the tile program runs. With a null tracer, the program's
// traceRaysOfPixels calls trace ray by ray instead.
void RayTracingContext::runRayGenerationTile(const PixelRect& tile, PixelRayTracer* tracer) {
  pixelTracer_ = tracer;
  positions_[0] = detail::rayGenerationPosition;
  tracedRays_[0] = 0;
  current_ = &tables_.rayGeneration;
  prefetchOutputTile(tables_, tile);
  tables_.rayGeneration.group->entry->rayGenerationTile(*this, tile);
  pixelTracer_ = nullptr;
}

// Setting the counter to `call` makes nextProgramPosition return what
// rayGenerationCallPosition(call) gives, without the earlier calls being made. For call 2 the
// counter ends at 3. It also prepares level 1, so that TraceRay calls nested in this ray's
// programs are named after it.
std::uint32_t RayTracingContext::enterRayGeneration(std::uint32_t x, std::uint32_t y,
                                                    std::uint32_t call) {
  pixelX_ = x;
  pixelY_ = y;
  depth_ = 0;
  positions_[0] = detail::rayGenerationPosition;
  tracedRays_[0] = call;
  current_ = &tables_.rayGeneration;
  return nextProgramPosition();
}

void RayTracingContext::traceRaysOfPixels(
    std::span<const PixelRay> rays, std::uint32_t instanceInclusionMask,
    std::uint32_t rayContributionToHitGroupIndex,
    std::uint32_t multiplierForGeometryContributionToHitGroupIndex, std::uint32_t missShaderIndex) {
  // Both tests are needed to tell ray generation apart: its programs run at depth 0 with its own
  // record current, while hit and miss programs run at depth 1 or more.
  if (depth_ != 0 || current_ != &tables_.rayGeneration) {
    reportProblem("traceRaysOfPixels called from a program other than ray generation");
    return;
  }
  if (pixelTracer_ != nullptr) {
    // The braces leave rayFlags at its default, RAY_FLAG_NONE, so closest-hit programs do run for
    // these rays.
    pixelTracer_->traceRaysOfPixels(
        rays, {instanceInclusionMask, rayContributionToHitGroupIndex,
               multiplierForGeometryContributionToHitGroupIndex, missShaderIndex});
    return;
  }
  // Without a tracer each ray is traced and its programs finish before the next begins. The pixel
  // is set first because the observer is told it from the context.
  for (const PixelRay& pixelRay : rays) {
    pixelX_ = pixelRay.x;
    pixelY_ = pixelRay.y;
    traceRay(pixelRay.ray, instanceInclusionMask, rayContributionToHitGroupIndex,
             multiplierForGeometryContributionToHitGroupIndex, missShaderIndex, pixelRay.payload);
  }
}

// Shares the once-per-dispatch flag with the reports above, so it stays silent if one of them came
// first.
void RayTracingContext::reportProblem(const std::string& problem) const {
  reportOnce(tables_, problem);
}

}  // namespace softgpu
