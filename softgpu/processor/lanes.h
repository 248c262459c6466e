#pragma once
// Four float lanes in one register, in the compiler's portable vector notation: the same
// register on every processor (an SSE register on x86-64, a NEON one on AArch64), so that
// interfaces can pass a value built in registers without naming any processor's intrinsics.

namespace softgpu {

using FloatLanes4 = float __attribute__((vector_size(16)));

}  // namespace softgpu
