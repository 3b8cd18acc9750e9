// Any bytes must read without a crash or a hang, and whatever was read must write and read again.
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    brennor::BuildingModel model;
    const brennor::ReadResult result = brennor::readBuildingData(bytes, model);
    if (result.stopped && (result.stopLineNumber < 1 || result.stopLine.size() > size))
        __builtin_trap();
    if (result.notKept.size() > static_cast<std::size_t>(brennor::ReadResult::kMaxNotKeptListed) ||
        result.notKeptCount < static_cast<int>(result.notKept.size()))
        __builtin_trap();
    const std::string written = brennor::writeBuildingData(model);
    brennor::BuildingModel again;
    brennor::readBuildingData(written, again);
    return 0;
}
