#pragma once
// XXH3's bulk update built for wider vector units (AVX2, AVX-512), picked at run time by ContentHasher. Every
// build of XXH3 gives the same hash; the wide ones only take the long inputs (installed files) faster. Each
// takes the XXH3_state_t of the caller's build, which has one layout for every vector unit.

#include <cstddef>

namespace lantrix::wide_hash {

void updateAvx2(void* state, const void* data, std::size_t size);
void updateAvx512(void* state, const void* data, std::size_t size);

} // namespace lantrix::wide_hash
