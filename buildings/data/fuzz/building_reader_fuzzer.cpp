// Any bytes must read without a crash or a hang, in time and memory linear in their size, and rewriting must
// settle: read, write, read, write gives the same bytes from the second write on.
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string rewrite(std::string_view bytes, brennor::ReadResult& result) {
    brennor::BuildingModel model;
    result = brennor::readBuildingData(bytes, model);
    return brennor::writeBuildingData(model);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    brennor::ReadResult result;
    const std::string first = rewrite(bytes, result);
    if (result.stopped && (result.stopLineNumber < 1 || result.stopLine.size() > size))
        __builtin_trap();
    if (result.notKept.size() > static_cast<std::size_t>(brennor::ReadResult::kMaxNotKeptListed) ||
        result.notKeptCount < static_cast<int>(result.notKept.size()) ||
        result.remarks.size() > static_cast<std::size_t>(brennor::ReadResult::kMaxRemarksListed) ||
        result.remarkCount < static_cast<int>(result.remarks.size()))
        __builtin_trap();
    // Every input line is written once, and each line can give at most one level block of the writer's
    // layout (some 330 bytes) or a building's frame: the output grows with the input, never faster.
    if (first.size() > 512 * (size + 1))
        __builtin_trap();
    if (result.stopped)
        return 0; // what was read is not the whole file: its rewrite is not meant to settle
    brennor::ReadResult again;
    const std::string second = rewrite(first, again);
    if (again.stopped || second.size() > 2 * first.size() + 1024)
        __builtin_trap();
    const std::string third = rewrite(second, again);
    if (third != second)
        __builtin_trap();
    return 0;
}
