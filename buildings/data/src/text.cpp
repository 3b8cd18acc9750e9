/*
 * Holds short strings inside a 12-byte value and longer ones behind a pointer, either in a heap
 * block of their own or in a store's shared pieces. The store also keeps the file's bytes and can
 * give back a range with its blanked line ends restored. Texts that view a piece hold only until
 * the store is cleared.
 */
#include "brennor/text.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace brennor {

static_assert(sizeof(Text) == 12 && sizeof(const char*) <= 8);

namespace {
constexpr std::size_t kLargeHeader = sizeof(std::uint64_t);
}

// Overwrites bytes_ without releasing a block held before, so the Text must own nothing when this
// is called.
void Text::copyFrom(std::string_view text) {
    if (text.size() <= kInlineSize) {
        // An empty view may carry a null pointer, which memcpy must not get even for zero bytes.
        if (!text.empty())
            std::memcpy(bytes_.data(), text.data(), text.size());
        bytes_[kTag] = static_cast<char>(text.size());
        return;
    }
    if (text.size() < kFarLimit) {
        char* own = new char[text.size()];
        std::memcpy(own, text.data(), text.size());
        setFar(own, text.size(), kOwned);
        return;
    }
    char* own = new char[kLargeHeader + text.size()];
    const std::uint64_t size = text.size();
    std::memcpy(own, &size, sizeof size);
    std::memcpy(own + kLargeHeader, text.data(), text.size());
    std::memcpy(bytes_.data(), &own, sizeof own);
    bytes_[kTag] = static_cast<char>(kLarge);
}

std::ostream& operator<<(std::ostream& out, const Text& text) {
    return out << text.view();
}

// Blank marks are offsets into the old bytes, so they go; the pieces stay, and copied texts with
// them.
std::string& TextStore::keepFile(std::string&& bytes) {
    file_ = std::make_shared<std::string>(std::move(bytes));
    madeBlank_.clear();
    return *file_;
}

std::string TextStore::original(std::size_t begin, std::size_t end) const {
    const std::string_view bytes = file();
    end = std::min(end, bytes.size());
    begin = std::min(begin, end);
    std::string out(bytes.substr(begin, end - begin));
    // Marks are sorted, each offset * 2 plus 1 for '\r': 21 restores a '\r' at offset 10, 20 a
    // '\n'.
    auto at = std::lower_bound(madeBlank_.begin(), madeBlank_.end(), std::uint64_t{begin} << 1);
    for (; at != madeBlank_.end() && (*at >> 1) < end; ++at)
        out[(*at >> 1) - begin] = (*at & 1) ? '\r' : '\n';
    return out;
}

Text TextStore::copied(std::string_view bytes) {
    Text text;
    // A text of many megabytes (one line of the file) gets bytes of its own.
    if (bytes.size() <= Text::kInlineSize || bytes.size() >= Text::kFarLimit) {
        text.copyFrom(bytes);
        return text;
    }
    if (bytes.size() > room_) {
        // Pieces grow with the store, so a large file needs few of them and a small one wastes little.
        const std::size_t last =
            pieces_.empty() ? 0 : std::size_t{4096} << std::min<std::size_t>(pieces_.size(), 8);
        // Sizes run 4096, 8192 and so on up to 1 MiB, or more if the text needs it. Older pieces
        // never move, so views into them stay good.
        const std::size_t size = std::max({bytes.size(), last, std::size_t{4096}});
        pieces_.push_back(std::make_unique_for_overwrite<char[]>(size));
        next_ = pieces_.back().get();
        room_ = size;
    }
    std::memcpy(next_, bytes.data(), bytes.size());
    text.setFar(next_, bytes.size(), Text::kView);
    next_ += bytes.size();
    room_ -= bytes.size();
    return text;
}

void TextStore::clear() noexcept {
    file_.reset();
    madeBlank_.clear();
    pieces_.clear();
    next_ = nullptr;
    room_ = 0;
}

} // namespace brennor
