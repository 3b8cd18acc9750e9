// Built with the compiler's AVX512 code generation (see CMakeLists.txt); called only on a processor that has
// it.
#define XXH_VECTOR XXH_AVX512
#include "hash_wide.h"

#include <xxhash.h>

namespace lantrix::wide_hash {

void updateAvx512(void* state, const void* data, std::size_t size) {
    XXH3_128bits_update(static_cast<XXH3_state_t*>(state), data, size);
}

} // namespace lantrix::wide_hash
