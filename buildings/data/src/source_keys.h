#pragma once

// How a save finds the lines of the file as read that each line of the editor's layout came from: the
// reader, run again over a complex's bytes, notes where each line it anchors stood, by a key that the
// writer gives the line it writes for the same place.

#include "brennor/building_model.h"
#include "brennor/building_reader.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brennor::detail {

// scope: -1 the complex, 0 and up a level of it (its index in the complex's levels).
inline std::uint64_t slotKey(int scope, Place place, int index) {
    return (static_cast<std::uint64_t>(scope + 3) << 40) | (static_cast<std::uint64_t>(place) << 32) |
           static_cast<std::uint32_t>(index);
}
// A kept line of the complex's (scope -1) or a level's list, by its index in that list.
inline std::uint64_t keptKey(int scope, std::size_t index) {
    return (static_cast<std::uint64_t>(scope + 3) << 40) | (std::uint64_t{0xff} << 32) |
           static_cast<std::uint32_t>(index);
}

struct Origins {
    // key, offset of the line's first byte in the bytes read; in the order the lines were read.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> lines;
};

// readBuildingData that also notes the origins of the lines of the first complex read.
ReadResult readWithOrigins(std::string&& bytes, BuildingModel& model, Origins& origins);

} // namespace brennor::detail
