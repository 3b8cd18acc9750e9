// Feeds arbitrary bytes to the package reader: it must refuse or accept without reading out of bounds, and
// every package it accepts must describe contents that lie inside the bytes it was given.
#include "lantrix/package.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (lantrix::ReadChecks checks :
         {lantrix::ReadChecks::Layout, lantrix::ReadChecks::TableOnly, lantrix::ReadChecks::Full}) {
        lantrix::PackageRead read = lantrix::readPackage(bytes, checks);
        if (!read) {
            if (read.error.empty()) {
                std::abort();
            }
            continue;
        }
        const lantrix::Package& package = *read.package;
        if (package.records.size() != static_cast<std::size_t>(package.header.recordCount) ||
            package.dataLengthPosition > size) {
            std::abort();
        }
        if (checks == lantrix::ReadChecks::Full) {
            const std::size_t n = package.records.size();
            if (package.contentOffset(n) > size) {
                std::abort();
            }
            if (!lantrix::checkStoredPaths(package.records).empty()) {
                std::abort();
            }
        }
        (void)package.header.displayText();
    }
    return 0;
}
