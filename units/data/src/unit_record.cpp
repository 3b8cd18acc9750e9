/*
 * Gives unit records value semantics for their optional nested block and condenses a record into a
 * 64-bit hash. RebalancedBlock holds its record through a pointer, so copying and comparing go
 * through to the record itself. For the hash, digestValues appends the fields in a fixed order to
 * a DigestBytes buffer, and unitDigest hashes the whole buffer at once. The diff-minimal writer
 * compares this hash with the one in the unit's span to decide whether the unit was edited.
 */
#include "ostrel/unit_data.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace ostrel {

RebalancedBlock::RebalancedBlock(const RebalancedBlock& other)
    : record_(other.record_ ? std::make_unique<UnitRecord>(*other.record_) : nullptr) {}

RebalancedBlock& RebalancedBlock::operator=(const RebalancedBlock& other) {
    if (this != &other) {
        // The copy is complete before the old record is released, so a copy that throws leaves
        // this block unchanged.
        record_ = other.record_ ? std::make_unique<UnitRecord>(*other.record_) : nullptr;
    }
    return *this;
}

RebalancedBlock::~RebalancedBlock() = default;

void RebalancedBlock::reset() {
    record_.reset();
}

void RebalancedBlock::set(UnitRecord record) {
    record_ = std::make_unique<UnitRecord>(std::move(record));
}

bool RebalancedBlock::operator==(const RebalancedBlock& other) const {
    // Two empty blocks are equal, and an empty one never equals a filled one; past this check both
    // pointers can be dereferenced.
    if (!record_ || !other.record_) {
        return !record_ && !other.record_;
    }
    return *record_ == *other.record_;
}

namespace {

// The values of a record one after the other, for the digest: numbers by value, texts and lists with their
// sizes, so that no two different records give the same bytes.
class DigestBytes {
public:
    void number(std::int32_t value) { put(&value, sizeof value); }
    // Hashes the float's bits, so 0.0 and -0.0 count as different values.
    void decimal(float value) { put(&value, sizeof value); }
    void flag(bool value) { number(value ? 1 : 0); }
    template <std::size_t N> void numbers(const std::array<std::int32_t, N>& values) {
        put(values.data(), sizeof(std::int32_t) * N);
    }
    // The size goes first to keep neighbouring lists apart: {1},{2,3} gives 1 1 2 2 3, while
    // {1,2},{3} gives 2 1 2 1 3.
    void list(const std::vector<std::int32_t>& values) {
        number(static_cast<std::int32_t>(values.size()));
        put(values.data(), sizeof(std::int32_t) * values.size());
    }
    void text(const std::string& value) {
        number(static_cast<std::int32_t>(value.size()));
        put(value.data(), value.size());
    }
    std::uint64_t digest() const { return XXH3_64bits(bytes_.data(), bytes_.size()); }
    void clear() { bytes_.clear(); }

private:
    void put(const void* data, std::size_t size) { bytes_.append(static_cast<const char*>(data), size); }
    std::string bytes_;
};

// A field left out here can change without the digest changing, and the diff-minimal store would
// then write the unit's old bytes. The kept texts are not included.
void digestValues(const UnitRecord& u, DigestBytes& d) {
    d.text(u.type);
    d.text(u.dictionary);
    for (std::int32_t v :
         {u.category, u.unit_class, u.voice_type, u.soldierModel, u.soldierCount, u.soldierUnitCount}) {
        d.number(v);
    }
    d.decimal(u.soldierMass);
    d.numbers(u.officers);
    for (std::int32_t v : {u.ship, u.engine, u.animal, u.mount}) {
        d.number(v);
    }
    d.numbers(u.mountEffectMount);
    d.numbers(u.mountEffectValue);
    for (float v :
         {u.formationTightWidth, u.formationTightDepth, u.formationLooseWidth, u.formationLooseDepth}) {
        d.decimal(v);
    }
    d.number(u.formationRanks);
    d.numbers(u.formationStyles);
    for (std::int32_t v :
         {u.priAttack,     u.priCharge,   u.priMissile,    u.priRange,       u.priAmmo,
          u.priWeaponType, u.priTechType, u.priDamageType, u.priSound,       u.priAttackDelay,
          u.secAttack,     u.secCharge,   u.secMissile,    u.secRange,       u.secAmmo,
          u.secWeaponType, u.secTechType, u.secDamageType, u.secSound,       u.secAttackDelay,
          u.healthSoldier, u.priArmour,   u.priSkill,      u.priShield,      u.priDefenceType,
          u.healthMount,   u.secArmour,   u.secSkill,      u.secDefenceType, u.heat}) {
        d.number(v);
    }
    d.numbers(u.ground);
    for (std::int32_t v : {u.morale, u.discipline, u.training, u.chargeDist}) {
        d.number(v);
    }
    // Fed one by one because numbers() accepts only int32 arrays.
    d.decimal(u.food[0]);
    d.decimal(u.food[1]);
    d.numbers(u.cost);
    d.flag(u.hasSecondary);
    d.flag(u.hasSoldier);
    d.number(u.fireDelay);
    d.list(u.ownership);
    d.list(u.attributes);
    d.list(u.priAttr);
    d.list(u.secAttr);
    d.flag(!u.rebalanced.empty());
    if (const UnitRecord* block = u.rebalancedBlock()) {
        digestValues(*block, d);
    }
}

} // namespace

std::uint64_t unitDigest(const UnitRecord& unit) {
    // Each thread reuses its own buffer, which must be cleared first because digestValues only
    // appends.
    thread_local DigestBytes bytes;
    bytes.clear();
    digestValues(unit, bytes);
    return bytes.digest();
}

} // namespace ostrel
