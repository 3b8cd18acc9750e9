#pragma once
// The values of a unit's lines by keyword and position (`stat_cost.2`, `soldier.2`, `rebalance.stat_pri.1`
// for the Remastered block), one row per keyword: what each value is and which field holds it. Setting and
// scaling them goes through editUnit(), as the window's boxes do.

#include "ostrel/unit_data.h"
#include "ostrel/unit_edit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// What a value of a line is.
enum class ValueKind {
    Whole,        // a whole number
    Decimal,      // a decimal number
    WholeDecimal, // a whole number the record holds as a float (`stat_food`)
    Word,         // a word of a value list; a new word joins the list
    Name,         // a name of a value list seeded with "None" (ship, engine, animal, mount, officer)
    Category,     // a word of the game's fixed set of categories
    Text,         // the line's text (`dictionary`)
};

struct ValueSlot {
    ValueKind kind = ValueKind::Whole;
    ValueListId list = ValueListId::Category;
    std::int32_t* (*whole)(UnitRecord&) = nullptr; // Whole, Word, Name, Category
    float* (*decimal)(UnitRecord&) = nullptr;      // Decimal, WholeDecimal
    std::string* (*text)(UnitRecord&) = nullptr;   // Text
};

// One keyword and its values in line order (position N is slots[N - 1]).
struct KeyValues {
    std::string_view key;
    UnitPiece piece = UnitPiece::End;
    std::vector<ValueSlot> slots;
};

// Every keyword whose values can be set, in the order of their pieces.
const std::vector<KeyValues>& keyValues();
const KeyValues* keyValuesOf(std::string_view key);

// A value named KEY.N (N from 1), or rebalance.KEY.N for the rebalanced block.
struct ValueAddress {
    bool rebalanced = false;
    std::string key;
    std::int32_t position = 0;
    std::string name() const; // as written: "rebalance.stat_pri.1"
};

// Reads an address; on failure `error` says why.
std::optional<ValueAddress> parseValueAddress(std::string_view text, std::string& error);

// The value as the writer writes it, or empty when the unit has no such line (or no rebalanced block).
std::optional<std::string> valueText(const UnitData& data, std::int32_t unit, const ValueAddress& address);

struct ValueChange {
    std::int32_t unit = -1;
    ValueAddress address;
    std::string before;
    std::string after;
};

struct SetResult {
    bool ok = false;              // the value was set (or already held it)
    bool skipped = false;         // the unit has no such line or block: nothing changed
    std::string error;            // why not, when !ok and !skipped
    ValueChange change;           // when ok
    std::optional<UnitEdit> edit; // when the value changed
};

// Sets the value to `text` (a number, a word, a name; "None" for no ship and the like).
SetResult setValue(UnitData& data, std::int32_t unit, const ValueAddress& address, std::string_view text);
// Multiplies a number by `factor`: a whole number is rounded to the nearest (halves away from zero).
SetResult scaleValue(UnitData& data, std::int32_t unit, const ValueAddress& address, double factor);

} // namespace ostrel
