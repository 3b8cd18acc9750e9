/*
 * Turns loaded unit data into an ordered list of fill steps, each pairing a step number and a
 * control number with a clear flag and the texts to show. Texts are copied from the value lists in
 * list order, so an item's position equals the position a unit record stores.
 */
#include "ostrel/fill_steps.h"

namespace ostrel {

namespace {

// The extra item goes last so that the words keep their positions: after three words it lands at
// 3, which names no list entry.
std::vector<std::string> with_none(const ValueList& list) {
    std::vector<std::string> items = list.words();
    items.emplace_back(extra_none_item);
    return items;
}

} // namespace

std::vector<FillStep> fill_steps(const UnitData& data) {
    const ValueLists& lists = data.lists;
    std::vector<std::string> dictionaries;
    dictionaries.reserve(static_cast<std::size_t>(data.units.size()));
    for (const UnitRecord& unit : data.units) {
        // One entry per unit, repeats and empty tags included, so item i belongs to unit i.
        dictionaries.push_back(unit.dictionary);
    }

    std::vector<FillStep> steps;
    auto put = [&steps](int step, int control, bool clear, std::vector<std::string> items) {
        steps.push_back(FillStep{step, control, clear, std::move(items)});
    };
    put(1, 1006, true, std::move(dictionaries));
    put(2, 1010, true, lists.category.words());
    put(3, 1012, true, lists.unit_class.words());
    put(4, 1014, true, lists.voice_type.words());
    put(5, 1016, true, lists.soldier_model.words());
    put(6, 1118, true, with_none(lists.missile));
    put(7, 1122, true, with_none(lists.weapon_type));
    put(8, 1124, true, with_none(lists.tech_type));
    put(9, 1039, true, with_none(lists.animal));
    put(10, 1036, true, with_none(lists.engine));
    put(11, 1104, true, lists.defence_type.words());
    put(11, 1110, true, lists.defence_type.words());
    put(12, 1093, true, lists.discipline.words());
    put(13, 1095, true, lists.training.words());
    for (int control : {1024, 1028, 1029, 1030}) {
        put(14, control, true, lists.officer.words());
    }
    put(15, 1042, true, lists.mount.words());
    for (int control : {1045, 1047, 1049}) {
        put(15, control, false, lists.mount.words());
    }
    put(16, 1033, true, lists.ship.words());
    // Control 1118 already got this list in step 6 with the extra item, so the order of the two
    // steps matters.
    put(17, 1118, true, lists.missile.words());
    put(17, 1147, true, lists.missile.words());
    put(18, 1128, true, with_none(lists.hit_sound));
    return steps;
}

} // namespace ostrel
