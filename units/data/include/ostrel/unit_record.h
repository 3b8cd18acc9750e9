#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

// The lines of a unit block as the store writes them, in this order. Text of the file that the record's
// fields do not hold is kept with the line it belongs to or follows, so the store writes it back there.
enum class UnitPiece : std::uint8_t {
    Leading, // before the `type` line: the comments above the unit
    type,
    dictionary,
    category,
    unit_class,
    voice_type,
    soldier,
    officer,
    ship,
    engine,
    animal,
    mount,
    mount_effect,
    attributes,
    formation,
    stat_health,
    stat_pri,
    stat_pri_attr,
    stat_sec,
    stat_sec_attr,
    stat_pri_armour,
    stat_sec_armour,
    stat_heat,
    stat_ground,
    stat_mental,
    stat_charge_dist,
    stat_fire_delay,
    stat_food,
    stat_cost,
    ownership,
    End, // after every other line of the block: a `rebalance_statblock` line and everything after it
};
inline constexpr int kUnitPieceCount = static_cast<int>(UnitPiece::End) + 1;

enum class KeptKind : std::uint8_t {
    // Values after those the record holds, as read and joined by ", ", written after the record's values on
    // the piece's line ("0.73" after the ten weapon values, "camel +4" after three mount bonuses). For
    // `officer` each entry is one officer beyond the fourth, written on an `officer` line of its own.
    Values,
    // A comment at the end of the piece's line, with the blanks before it ("      ; Hastati"). For
    // `officer`, `row` is the officer's number (0 to 3 the slots, 4 on the officers beyond them).
    Comment,
    // A whole line as read: a comment, a blank or indented line, a line whose key the record does not hold.
    // Written after the piece's line (`Leading`: before the `type` line).
    Line,
};

// Text of the file kept as read: bytes [start, start + size) of its record's `keptBytes`. A record's kept
// texts stand in the order of their pieces, and in file order within a piece.
struct KeptText {
    UnitPiece piece = UnitPiece::End;
    KeptKind kind = KeptKind::Line;
    std::uint32_t row = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;

    bool operator==(const KeptText&) const = default;
};

struct UnitRecord;

// The Remastered edition's second stat block of a unit, a record of its own held by the unit record: a
// value that copies and compares what it holds (empty when the unit has none).
class RebalancedBlock {
public:
    RebalancedBlock() = default;
    RebalancedBlock(const RebalancedBlock& other);
    RebalancedBlock(RebalancedBlock&&) noexcept = default;
    RebalancedBlock& operator=(const RebalancedBlock& other);
    RebalancedBlock& operator=(RebalancedBlock&&) noexcept = default;
    ~RebalancedBlock();

    bool empty() const { return !record_; }
    UnitRecord* get() { return record_.get(); }
    const UnitRecord* get() const { return record_.get(); }
    void reset();
    void set(UnitRecord record);

    bool operator==(const RebalancedBlock& other) const;

private:
    std::unique_ptr<UnitRecord> record_;
};

// One unit block of the unit data file. Word-valued fields hold a position in their value list (see
// ValueLists); in `officers`, `ship`, `engine`, `animal`, `mount` and `mountEffectMount` position 0 is the
// list's "None" and means none; in `formationStyles` none is -1. Texts are the file's bytes, unconverted.
// A record is a plain value: copies own their texts and lists.
struct UnitRecord {
    std::string type;                               // `type`: all its values joined by one blank
    std::string dictionary;                         // `dictionary`; the window lists units by it
    std::int32_t category = 0;                      // category list
    std::int32_t unit_class = 0;                    // class list (`class`)
    std::int32_t voice_type = 0;                    // voice type list
    std::int32_t soldierModel = 0;                  // soldier model list (`soldier` value 1)
    std::int32_t soldierCount = 0;                  // `soldier` value 2
    std::int32_t soldierUnitCount = 0;              // `soldier` value 3
    float soldierMass = 0;                          // `soldier` value 4
    std::array<std::int32_t, 4> officers{};         // officer list; 0 marks an empty slot
    std::int32_t ship = 0;                          // ship list; 0 = no ship
    std::int32_t engine = 0;                        // engine list; 0 = none
    std::int32_t animal = 0;                        // animal list; 0 = none
    std::int32_t mount = 0;                         // mount list; 0 = none
    std::array<std::int32_t, 3> mountEffectMount{}; // mount list: the opponent of each bonus; 0 = empty
    std::array<std::int32_t, 3> mountEffectValue{}; // the bonus against that opponent
    float formationTightWidth = 0;
    float formationTightDepth = 0;
    float formationLooseWidth = 0;
    float formationLooseDepth = 0;
    std::int32_t formationRanks = 0;
    std::array<std::int32_t, 2> formationStyles{-1, -1}; // formation list; -1 = no formation in the slot

    std::int32_t priAttack = 0;
    std::int32_t priCharge = 0;
    std::int32_t priMissile = 0; // missile list
    std::int32_t priRange = 0;
    std::int32_t priAmmo = 0;
    std::int32_t priWeaponType = 0; // weapon type list
    std::int32_t priTechType = 0;   // tech type list
    std::int32_t priDamageType = 0; // damage type list
    std::int32_t priSound = 0;      // hit sound list
    std::int32_t priAttackDelay = 0;

    std::int32_t secAttack = 0;
    std::int32_t secCharge = 0;
    std::int32_t secMissile = 0;
    std::int32_t secRange = 0;
    std::int32_t secAmmo = 0;
    std::int32_t secWeaponType = 0;
    std::int32_t secTechType = 0;
    std::int32_t secDamageType = 0;
    std::int32_t secSound = 0;
    std::int32_t secAttackDelay = 0;

    std::int32_t healthSoldier = 0; // `stat_health` value 1
    std::int32_t priArmour = 0;     // `stat_pri_armour` values 1 to 4
    std::int32_t priSkill = 0;
    std::int32_t priShield = 0;
    std::int32_t priDefenceType = 0; // defence type list
    std::int32_t healthMount = 0;    // `stat_health` value 2
    std::int32_t secArmour = 0;      // `stat_sec_armour` values 1 to 3
    std::int32_t secSkill = 0;
    std::int32_t secDefenceType = 0;      // defence type list
    std::int32_t heat = 0;                // `stat_heat`
    std::array<std::int32_t, 4> ground{}; // `stat_ground`: thicket (scrub), desert, forest, snow
    std::int32_t morale = 0;              // `stat_mental` value 1
    std::int32_t discipline = 0;          // discipline list
    std::int32_t training = 0;            // training list
    std::int32_t chargeDist = 0;          // `stat_charge_dist`
    std::array<float, 2> food{};          // `stat_food`; read as whole numbers
    std::array<std::int32_t, 6> cost{};   // `stat_cost`: training time, campaign cost, experience upgrade,
                                          // weapon upgrade, armour upgrade, custom battle
    bool hasSecondary = false;  // set by a `stat_sec` line; `stat_sec`/`stat_sec_attr` written only then
    bool hasSoldier = false;    // set by a `soldier` line; the `soldier` line is written only then (a unit
                                // whose men a `soldiers` block names has none)
    std::int32_t fireDelay = 0; // `stat_fire_delay`, cut toward zero
    std::vector<std::int32_t> ownership;  // ownership list
    std::vector<std::int32_t> attributes; // attribute list
    std::vector<std::int32_t> priAttr;    // weapon attribute list
    std::vector<std::int32_t> secAttr;    // weapon attribute list

    std::vector<KeptText> kept; // what the fields above do not hold, written back at its place
    std::string keptBytes;      // the texts of `kept`, one after the other

    // The values of the lines after a `rebalance_statblock` line (the Remastered edition's rebalanced
    // values, `soldier` to `stat_cost`), read as a record of their own: a field the block has no line for
    // keeps its default. Those lines stay in `kept` (piece End) as read; the store writes the block's lines
    // from these values only where they were edited.
    RebalancedBlock rebalanced;
    // The pieces the block has a line for, one bit each (bit UnitPiece::type and so on), as read.
    std::uint32_t linesRead = 0;
    UnitRecord* rebalancedBlock() { return rebalanced.get(); }
    const UnitRecord* rebalancedBlock() const { return rebalanced.get(); }

    // The text of one of the record's kept texts.
    std::string_view textOf(const KeptText& text) const {
        return std::string_view(keptBytes).substr(text.start, text.size);
    }
    // Adds a kept text after the others (the reader keeps them in the order of their pieces).
    void keep(UnitPiece piece, KeptKind kind, std::uint32_t row, std::string_view text);

    // The unit's English name: the comment after its `dictionary` tag ("; Hastati" gives "Hastati"), or
    // empty.
    std::string_view englishName() const;
    // The kept values of a piece's line (empty when none).
    std::string_view keptValues(UnitPiece piece) const;

    bool operator==(const UnitRecord&) const = default;
};

// The units of the file in the order of their `type` lines. Units are never added after loading, removed or
// reordered; the window edits records in place. A unit stays where it is in memory while others are added.
class UnitCollection {
public:
    UnitCollection() = default;
    UnitCollection(const UnitCollection& other) { appendAll(other); }
    UnitCollection(UnitCollection&& other) noexcept
        : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
    UnitCollection& operator=(const UnitCollection& other) {
        if (this != &other) {
            UnitCollection copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    UnitCollection& operator=(UnitCollection&& other) noexcept {
        if (this != &other) {
            clear();
            chunks_ = std::move(other.chunks_);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~UnitCollection() { clear(); }

    void append(const UnitRecord& unit) {
        std::construct_at(slotForNext(), unit);
        ++size_;
    }
    void append(UnitRecord&& unit) {
        std::construct_at(slotForNext(), std::move(unit));
        ++size_;
    }
    std::int32_t size() const { return static_cast<std::int32_t>(size_); }
    bool empty() const { return size_ == 0; }
    // Unchecked: `index` must be in [0, size()).
    UnitRecord& at(std::int32_t index) { return slot(static_cast<std::size_t>(index)); }
    const UnitRecord& at(std::int32_t index) const { return slot(static_cast<std::size_t>(index)); }
    // nullptr when the position names no unit.
    UnitRecord* find(std::int32_t index) { return index >= 0 && index < size() ? &at(index) : nullptr; }
    const UnitRecord* find(std::int32_t index) const {
        return index >= 0 && index < size() ? &at(index) : nullptr;
    }

    template <class Record, class Owner> class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = UnitRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = Record*;
        using reference = Record&;

        Iterator() = default;
        Iterator(Owner* owner, std::size_t index) : owner_(owner), index_(index) {}
        Record& operator*() const { return owner_->slot(index_); }
        Record* operator->() const { return &owner_->slot(index_); }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        Owner* owner_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = Iterator<UnitRecord, UnitCollection>;
    using const_iterator = Iterator<const UnitRecord, const UnitCollection>;

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, size_); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

private:
    // The units stand in chunks of kChunkSize, each taken from the heap once and never moved, so that
    // growing never moves or copies the units already read, and a unit costs no allocation of its own.
    static constexpr std::size_t kChunkSize = 128;
    struct Chunk {
        alignas(UnitRecord) std::byte bytes[kChunkSize * sizeof(UnitRecord)];
    };

    UnitRecord& slot(std::size_t index) const {
        return *std::launder(reinterpret_cast<UnitRecord*>(chunks_[index / kChunkSize]->bytes) +
                             index % kChunkSize);
    }
    UnitRecord* slotForNext() {
        if (size_ == chunks_.size() * kChunkSize) {
            chunks_.push_back(std::unique_ptr<Chunk>(new Chunk)); // left uninitialised
        }
        return reinterpret_cast<UnitRecord*>(chunks_[size_ / kChunkSize]->bytes) + size_ % kChunkSize;
    }
    void appendAll(const UnitCollection& other) {
        for (const UnitRecord& unit : other) {
            append(unit);
        }
    }
    void clear() {
        for (std::size_t i = 0; i < size_; ++i) {
            std::destroy_at(&slot(i));
        }
        size_ = 0;
        chunks_.clear();
    }

    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::size_t size_ = 0;
};

} // namespace ostrel
