#pragma once

// The texts of the building model. A file of some megabytes gives tens of thousands of short texts, most of
// them pieces of its lines as they stand; holding each in a string of its own would take twice and three
// times the file's size. So the reader keeps the file's bytes once, in the model's TextStore, and a text is
// either a few bytes held in place, a view of bytes its model's store keeps, or, once edited, bytes of its
// own.
//
// Lifetime rules:
// - Views are made only by TextStore::text(), only of bytes the store keeps, and the store keeps its bytes
//   where they are until it is cleared (a reset or a new reading of the model) or destroyed.
// - A copy of a text holds its bytes in place or on its own, never as a view: a copied capability, level,
//   complex or model outlives the model it came from. A move keeps a view as a view (a model moved keeps its
//   store), so a text moved out of a model must not outlive that model.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brennor {

class TextStore;

class Text {
public:
    Text() noexcept = default;
    Text(std::string_view text) { copyFrom(text); }
    Text(const std::string& text) : Text(std::string_view(text)) {}
    Text(const char* text) : Text(std::string_view(text)) {}
    Text(const Text& other) : Text(other.view()) {}
    Text(Text&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = {}; }
    ~Text() { release(); }

    Text& operator=(const Text& other) { return assign(other.view()); }
    Text& operator=(Text&& other) noexcept {
        if (this != &other) {
            release();
            bytes_ = other.bytes_;
            other.bytes_ = {};
        }
        return *this;
    }
    Text& operator=(std::string_view text) { return assign(text); }
    Text& operator=(const std::string& text) { return assign(text); }
    Text& operator=(const char* text) { return assign(text); }

    const char* data() const noexcept { return kind() == Kind::Inline ? bytes_.data() : farData(); }
    std::size_t size() const noexcept {
        return kind() == Kind::Inline ? static_cast<std::size_t>(bytes_[kTag]) : farSize();
    }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char back() const noexcept { return data()[size() - 1]; }
    void clear() noexcept {
        release();
        bytes_ = {};
    }

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == b; }
    friend bool operator<(const Text& a, const Text& b) noexcept { return a.view() < b.view(); }
    friend std::ostream& operator<<(std::ostream& out, const Text& text);

    // Texts of at most this many bytes are held in place.
    static constexpr std::size_t kInlineSize = 11;

private:
    friend class TextStore;
    enum class Kind : unsigned char { Inline, View, Owned, Large };
    // The last byte tells the kind: 0 to kInlineSize is an inline text of that length. A view or an owned
    // text is a pointer (bytes 0 to 7) and a length below 2^24 (bytes 8 to 10, little end first). A larger
    // text (only a line of many megabytes gives one) is owned, its length before its bytes.
    static constexpr std::size_t kTag = 11;
    static constexpr unsigned char kView = 0x40;
    static constexpr unsigned char kOwned = 0x80;
    static constexpr unsigned char kLarge = 0xc0;
    static constexpr std::size_t kFarLimit = std::size_t{1} << 24;

    Kind kind() const noexcept {
        const auto tag = static_cast<unsigned char>(bytes_[kTag]);
        return tag <= kInlineSize ? Kind::Inline
               : tag == kView     ? Kind::View
               : tag == kOwned    ? Kind::Owned
                                  : Kind::Large;
    }
    const char* pointer() const noexcept {
        const char* data = nullptr;
        std::memcpy(&data, bytes_.data(), sizeof data);
        return data;
    }
    const char* farData() const noexcept {
        return kind() == Kind::Large ? pointer() + sizeof(std::uint64_t) : pointer();
    }
    std::size_t farSize() const noexcept {
        if (kind() == Kind::Large) {
            std::uint64_t size = 0;
            std::memcpy(&size, pointer(), sizeof size);
            return static_cast<std::size_t>(size);
        }
        if constexpr (std::endian::native == std::endian::little) {
            std::uint32_t size = 0;
            std::memcpy(&size, bytes_.data() + 8, sizeof size);
            return size & 0xffffffu; // the last byte is the tag
        }
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes_[8])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes_[9])) << 8 |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes_[10])) << 16;
    }
    void setFar(const char* data, std::size_t size, unsigned char tag) noexcept {
        std::memcpy(bytes_.data(), &data, sizeof data);
        bytes_[8] = static_cast<char>(size & 0xff);
        bytes_[9] = static_cast<char>((size >> 8) & 0xff);
        bytes_[10] = static_cast<char>((size >> 16) & 0xff);
        bytes_[kTag] = static_cast<char>(tag);
    }
    void copyFrom(std::string_view text);
    Text& assign(std::string_view text) {
        Text copy(text);
        *this = std::move(copy);
        return *this;
    }
    void release() noexcept {
        if (kind() == Kind::Owned || kind() == Kind::Large)
            delete[] pointer();
    }

    alignas(4) std::array<char, 12> bytes_{};
};

// The bytes that the texts of one model view: the file as read, and the texts the reader had to put
// together (words joined anew, tabs made blanks). Each piece is a block of its own that never moves, so the
// views stay valid while the store lives, however the model that holds it is moved. A copy of a store shares
// the file as read (which no one changes once it is read), so a copied model still knows the bytes it came
// from; it has none of the other pieces: the copied model's texts are copies of their own.
class TextStore {
public:
    TextStore() = default;
    TextStore(const TextStore& other) noexcept : file_(other.file_), madeBlank_(other.madeBlank_) {}
    TextStore& operator=(const TextStore& other) {
        if (this != &other) {
            clear();
            file_ = other.file_;
            madeBlank_ = other.madeBlank_;
        }
        return *this;
    }
    TextStore(TextStore&&) noexcept = default;
    TextStore& operator=(TextStore&&) noexcept = default;

    // Takes the bytes of a file; the texts the reader makes view them. The reader may turn a line end that
    // follows a text into the blank that text ends with (no text holds a line end); it notes each such byte
    // with noteMadeBlank, so that original() gives the file as it was.
    std::string& keepFile(std::string&& bytes);
    std::string_view file() const noexcept { return file_ ? std::string_view(*file_) : std::string_view(); }
    bool hasFile() const noexcept { return file_ != nullptr; } // a file was read, if an empty one
    void noteMadeBlank(std::size_t at, char original) { madeBlank_.push_back(at << 1 | (original == '\r')); }
    // The bytes of the file from begin to end as they were read, line ends the reader made blanks included.
    std::string original(std::size_t begin, std::size_t end) const;
    std::string original() const { return original(0, file().size()); }
    // The offsets (times two, plus one for a CR, else it was a LF) of the bytes the reader made blanks, in
    // the order of the file.
    const std::vector<std::uint64_t>& madeBlank() const noexcept { return madeBlank_; }

    // A text of these bytes: in place when short; a view when they lie in the kept file; otherwise a view
    // of a copy the store keeps.
    Text text(std::string_view bytes) {
        Text text;
        if (bytes.size() <= Text::kInlineSize) {
            text.bytes_[Text::kTag] = static_cast<char>(bytes.size());
            if (!bytes.empty())
                std::memcpy(text.bytes_.data(), bytes.data(), bytes.size());
            return text;
        }
        if (file_) {
            const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
            const auto fileAt = reinterpret_cast<std::uintptr_t>(file_->data());
            if (at >= fileAt && at - fileAt <= file_->size() &&
                bytes.size() <= file_->size() - (at - fileAt) && bytes.size() < Text::kFarLimit) {
                text.setFar(bytes.data(), bytes.size(), Text::kView);
                return text;
            }
        }
        return copied(bytes);
    }

    // Releases every byte; texts that view them must be gone first.
    void clear() noexcept;

private:
    Text copied(std::string_view bytes); // a text of a copy the store keeps (or of its own, when overlong)

    std::shared_ptr<std::string> file_;
    std::vector<std::uint64_t> madeBlank_;
    std::vector<std::unique_ptr<char[]>> pieces_;
    char* next_ = nullptr; // free room in the last piece
    std::size_t room_ = 0;
};

} // namespace brennor
