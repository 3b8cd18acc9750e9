#include "ostrel/unit_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

namespace ostrel {

namespace {

enum class Key {
    type,
    dictionary,
    category,
    unit_class,
    voice_type,
    soldier,
    attributes,
    formation,
    stat_health,
    stat_pri,
    stat_pri_attr,
    animal,
    engine,
    ship,
    stat_pri_armour,
    stat_sec_armour,
    stat_mental,
    officer,
    mount,
    mount_effect,
    stat_cost,
    stat_sec,
    stat_sec_attr,
    ownership,
    stat_heat,
    stat_ground,
    stat_fire_delay,
    stat_charge_dist,
    stat_food,
    none,
};

struct KeyName {
    std::string_view name;
    Key key;
};

constexpr KeyName key_names[] = {
    {"type", Key::type},
    {"dictionary", Key::dictionary},
    {"category", Key::category},
    {"class", Key::unit_class},
    {"voice_type", Key::voice_type},
    {"soldier", Key::soldier},
    {"attributes", Key::attributes},
    {"formation", Key::formation},
    {"stat_health", Key::stat_health},
    {"stat_pri", Key::stat_pri},
    {"stat_pri_attr", Key::stat_pri_attr},
    {"animal", Key::animal},
    {"engine", Key::engine},
    {"ship", Key::ship},
    {"stat_pri_armour", Key::stat_pri_armour},
    {"stat_sec_armour", Key::stat_sec_armour},
    {"stat_mental", Key::stat_mental},
    {"officer", Key::officer},
    {"mount", Key::mount},
    {"mount_effect", Key::mount_effect},
    {"stat_cost", Key::stat_cost},
    {"stat_sec", Key::stat_sec},
    {"stat_sec_attr", Key::stat_sec_attr},
    {"ownership", Key::ownership},
    {"stat_heat", Key::stat_heat},
    {"stat_ground", Key::stat_ground},
    {"stat_fire_delay", Key::stat_fire_delay},
    {"stat_charge_dist", Key::stat_charge_dist},
    {"stat_food", Key::stat_food},
};

Key find_key(std::string_view name) {
    for (const KeyName& entry : key_names) {
        if (entry.name == name) {
            return entry.key;
        }
    }
    return Key::none;
}

// A mount bonus: a signed or unsigned whole number ("+6", "-4", "2").
bool is_bonus(std::string_view token) {
    return !token.empty() && (token[0] == '+' || token[0] == '-' || (token[0] >= '0' && token[0] <= '9'));
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One line cut into its key and values: a ';' starts a comment that runs to the end of the line; the key
// runs up to the first space or tab (a line that starts with one has no key); the values are the non-empty
// pieces of the rest, cut at spaces, tabs and commas. So "a, b", "a,b", "a ,b" and "a\tb" read alike.
struct Tokens {
    std::string_view key;
    std::vector<std::string_view> values;
};

// Characters that end a piece of a line: 1 for space and tab, 2 for the comma.
constexpr std::array<unsigned char, 256> separators = [] {
    std::array<unsigned char, 256> table{};
    table[static_cast<unsigned char>(' ')] = 1;
    table[static_cast<unsigned char>('\t')] = 1;
    table[static_cast<unsigned char>(',')] = 2;
    return table;
}();

void tokenize(std::string_view line, Tokens& tokens) {
    tokens.key = {};
    tokens.values.clear();
    if (const void* comment = std::memchr(line.data(), ';', line.size())) {
        line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(comment) - line.data()));
    }
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p != end && separators[static_cast<unsigned char>(*p)] != 1) {
        ++p;
    }
    tokens.key = std::string_view(line.data(), static_cast<std::size_t>(p - line.data()));
    while (p != end) {
        while (p != end && separators[static_cast<unsigned char>(*p)] != 0) {
            ++p;
        }
        const char* start = p;
        while (p != end && separators[static_cast<unsigned char>(*p)] == 0) {
            ++p;
        }
        if (p != start) {
            tokens.values.emplace_back(start, static_cast<std::size_t>(p - start));
        }
    }
}

std::string joined(const std::vector<std::string_view>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += values[i];
    }
    return text;
}

class UnitReader {
public:
    explicit UnitReader(UnitData& data) : data_(data) {}

    void line(std::string_view text) {
        tokenize(text, tokens_);
        if (tokens_.key.empty()) {
            return; // blank lines, comments, indented lines
        }
        Key key = find_key(tokens_.key);
        if (key == Key::type) {
            finish_unit();
            unit_ = UnitRecord{};
            unit_.type = joined(tokens_.values);
            has_unit_ = true;
            return;
        }
        if (!has_unit_) {
            return; // keyed lines before the first unit
        }
        if (key == Key::none) {
            count_not_kept(tokens_.key);
            return;
        }
        apply(key);
    }

    void finish_unit() {
        if (has_unit_) {
            data_.units.append(std::move(unit_));
            has_unit_ = false;
        }
    }

    std::vector<NotKeptKey> take_not_kept() { return std::move(not_kept_); }

private:
    std::size_t count() const { return tokens_.values.size(); }

    void whole(std::size_t n, std::int32_t& field) const {
        if (n < count()) {
            field = parse_whole_number(tokens_.values[n]);
        }
    }
    void decimal(std::size_t n, float& field) const {
        if (n < count()) {
            field = static_cast<float>(parse_decimal_number(tokens_.values[n]));
        }
    }
    void word(std::size_t n, ValueList& list, std::int32_t& field) const {
        if (n < count()) {
            field = list.add(tokens_.values[n]);
        }
    }
    // The whole rest of the line as one name: the game's mounts and ships have blanks in their names.
    void name(ValueList& list, std::int32_t& field) const {
        if (count() == 1) {
            field = list.add(tokens_.values[0]);
        } else if (count() > 1) {
            field = list.add(joined(tokens_.values));
        }
    }
    void append_words(ValueList& list, std::vector<std::int32_t>& field) const {
        for (std::string_view value : tokens_.values) {
            field.push_back(list.add(value));
        }
    }
    void extra(std::size_t kept, std::vector<std::string>& field) const {
        field.clear();
        for (std::size_t i = kept; i < count(); ++i) {
            field.emplace_back(tokens_.values[i]);
        }
    }

    void weapon(bool secondary) {
        ValueLists& lists = data_.lists;
        UnitRecord& u = unit_;
        if (secondary) {
            u.has_secondary = true;
            whole(0, u.sec_attack);
            whole(1, u.sec_charge);
            word(2, lists.missile, u.sec_missile);
            whole(3, u.sec_range);
            whole(4, u.sec_ammo);
            word(5, lists.weapon_type, u.sec_weapon_type);
            word(6, lists.tech_type, u.sec_tech_type);
            word(7, lists.damage_type, u.sec_damage_type);
            word(8, lists.hit_sound, u.sec_sound);
            whole(9, u.sec_attack_delay);
            extra(10, u.extra.stat_sec);
        } else {
            whole(0, u.pri_attack);
            whole(1, u.pri_charge);
            word(2, lists.missile, u.pri_missile);
            whole(3, u.pri_range);
            whole(4, u.pri_ammo);
            word(5, lists.weapon_type, u.pri_weapon_type);
            word(6, lists.tech_type, u.pri_tech_type);
            word(7, lists.damage_type, u.pri_damage_type);
            word(8, lists.hit_sound, u.pri_sound);
            whole(9, u.pri_attack_delay);
            extra(10, u.extra.stat_pri);
        }
    }

    void apply(Key key) {
        ValueLists& lists = data_.lists;
        UnitRecord& u = unit_;
        switch (key) {
        case Key::type:
        case Key::none:
            break;
        case Key::dictionary:
            if (count() > 0) {
                u.dictionary = joined(tokens_.values);
            }
            break;
        case Key::category:
            name(lists.category, u.category);
            break;
        case Key::unit_class:
            name(lists.unit_class, u.unit_class);
            break;
        case Key::voice_type:
            name(lists.voice_type, u.voice_type);
            break;
        case Key::soldier:
            word(0, lists.soldier_model, u.soldier_model);
            whole(1, u.soldier_count);
            whole(2, u.soldier_unit_count);
            decimal(3, u.soldier_mass);
            extra(4, u.extra.soldier);
            break;
        case Key::attributes:
            append_words(lists.attribute, u.attributes);
            break;
        case Key::formation:
            decimal(0, u.formation_tight_width);
            decimal(1, u.formation_tight_depth);
            decimal(2, u.formation_loose_width);
            decimal(3, u.formation_loose_depth);
            whole(4, u.formation_ranks);
            word(5, lists.formation, u.formation_styles[0]);
            word(6, lists.formation, u.formation_styles[1]);
            extra(7, u.extra.formation);
            break;
        case Key::stat_health:
            whole(0, u.health_soldier);
            whole(1, u.health_mount);
            extra(2, u.extra.stat_health);
            break;
        case Key::stat_pri:
            weapon(false);
            break;
        case Key::stat_sec:
            weapon(true);
            break;
        case Key::stat_pri_attr:
            append_words(lists.weapon_attribute, u.pri_attr);
            break;
        case Key::stat_sec_attr:
            append_words(lists.weapon_attribute, u.sec_attr);
            break;
        case Key::animal:
            name(lists.animal, u.animal);
            break;
        case Key::engine:
            name(lists.engine, u.engine);
            break;
        case Key::ship:
            name(lists.ship, u.ship);
            break;
        case Key::mount:
            name(lists.mount, u.mount);
            break;
        case Key::stat_pri_armour:
            whole(0, u.pri_armour);
            whole(1, u.pri_skill);
            whole(2, u.pri_shield);
            word(3, lists.defence_type, u.pri_defence_type);
            extra(4, u.extra.stat_pri_armour);
            break;
        case Key::stat_sec_armour:
            whole(0, u.sec_armour);
            whole(1, u.sec_skill);
            word(2, lists.defence_type, u.sec_defence_type);
            extra(3, u.extra.stat_sec_armour);
            break;
        case Key::stat_mental:
            whole(0, u.morale);
            word(1, lists.discipline, u.discipline);
            word(2, lists.training, u.training);
            extra(3, u.extra.stat_mental);
            break;
        case Key::officer:
            // The game's files give one officer per line: each line fills the next free slots.
            for (std::string_view value : tokens_.values) {
                auto free_slot = std::find(u.officers.begin(), u.officers.end(), 0);
                if (free_slot == u.officers.end()) {
                    break;
                }
                *free_slot = lists.officer.add(value);
            }
            break;
        case Key::mount_effect: {
            // Opponents and their bonuses ("elephant +6, chariot +6"). An opponent may be a mount type whose
            // name has blanks ("heavy horse +2"), so an opponent's name runs up to the number after it; an
            // opponent at the end of the line without a number gets 0. A repeated line fills from slot 1;
            // opponents beyond the three slots are ignored.
            std::size_t slot = 0;
            std::size_t name_start = 0;
            for (std::size_t i = 0; i <= count() && slot < u.mount_effect_mount.size(); ++i) {
                const bool at_end = i == count();
                const bool bonus = !at_end && is_bonus(tokens_.values[i]);
                if (!at_end && !bonus) {
                    continue; // part of the opponent's name
                }
                if (i > name_start) {
                    std::string opponent(tokens_.values[name_start]);
                    for (std::size_t j = name_start + 1; j < i; ++j) {
                        opponent += ' ';
                        opponent += tokens_.values[j];
                    }
                    u.mount_effect_mount[slot] = lists.mount.add(opponent);
                    u.mount_effect_value[slot] = bonus ? parse_whole_number(tokens_.values[i]) : 0;
                    ++slot;
                }
                name_start = i + 1; // a bonus without an opponent is skipped
            }
            break;
        }
        case Key::stat_cost:
            for (std::size_t i = 0; i < u.cost.size(); ++i) {
                whole(i, u.cost[i]);
            }
            extra(u.cost.size(), u.extra.stat_cost);
            break;
        case Key::ownership:
            append_words(lists.ownership, u.ownership);
            break;
        case Key::stat_heat:
            whole(0, u.heat);
            extra(1, u.extra.stat_heat);
            break;
        case Key::stat_ground:
            for (std::size_t i = 0; i < u.ground.size(); ++i) {
                whole(i, u.ground[i]);
            }
            extra(u.ground.size(), u.extra.stat_ground);
            break;
        case Key::stat_fire_delay:
            if (count() > 0) {
                double value = std::trunc(parse_decimal_number(tokens_.values[0]));
                value = std::clamp(value, double(std::numeric_limits<std::int32_t>::min()),
                                   double(std::numeric_limits<std::int32_t>::max()));
                u.fire_delay = static_cast<std::int32_t>(value);
            }
            extra(1, u.extra.stat_fire_delay);
            break;
        case Key::stat_charge_dist:
            whole(0, u.charge_dist);
            extra(1, u.extra.stat_charge_dist);
            break;
        case Key::stat_food:
            // Whole numbers held as floats: 60.5 reads as 60. They are read as decimals cut toward zero so
            // that a value of a million or more, which the store writes in exponent form (1.23457e+06),
            // reads back as that number and not as 1.
            for (std::size_t i = 0; i < u.food.size(); ++i) {
                if (i < count()) {
                    // + 0.0 turns the -0 that cutting -0.5 gives into 0, as a whole number reads it.
                    u.food[i] = static_cast<float>(std::trunc(parse_decimal_number(tokens_.values[i])) + 0.0);
                }
            }
            extra(u.food.size(), u.extra.stat_food);
            break;
        }
    }

    void count_not_kept(std::string_view key) {
        for (NotKeptKey& entry : not_kept_) {
            if (entry.key == key) {
                ++entry.lines;
                return;
            }
        }
        not_kept_.push_back(NotKeptKey{std::string(key), 1});
    }

    UnitData& data_;
    Tokens tokens_;
    UnitRecord unit_;
    bool has_unit_ = false;
    std::vector<NotKeptKey> not_kept_;
};

} // namespace

std::int32_t ReadResult::not_kept_lines() const {
    std::int32_t total = 0;
    for (const NotKeptKey& entry : not_kept) {
        total += entry.lines;
    }
    return total;
}

const std::vector<std::string_view>& unit_keys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> names;
        for (const KeyName& entry : key_names) {
            names.push_back(entry.name);
        }
        return names;
    }();
    return keys;
}

std::int32_t parse_whole_number(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && is_blank(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = std::min(value * 10 + (text[pos] - '0'), limit);
        ++pos;
    }
    if (negative) {
        value = -value;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

double parse_decimal_number(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && is_blank(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    // Only digits or a point followed by a digit start a number (no "inf", "nan" or hexadecimal).
    if (!digit(pos) && !(pos < text.size() && text[pos] == '.' && digit(pos + 1))) {
        return 0;
    }
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: find the exponent's sign to tell which.
        const char* e = std::find_if(first, end, [](char c) { return c == 'e' || c == 'E'; });
        bool tiny = e != end && e + 1 != end && e[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc{}) {
        value = 0;
    }
    constexpr double largest = std::numeric_limits<float>::max();
    value = std::min(value, largest);
    return negative ? -value : value;
}

ReadResult read_unit_text(std::string_view text, UnitData& data) {
    data.lists.seed_none();
    // A unit block of the game's files takes some 700 bytes or more.
    data.units.reserve(data.units.size() +
                       static_cast<std::int32_t>(std::min<std::size_t>(text.size() / 700, 1 << 20)));
    UnitReader reader(data);
    // CR LF, CR alone and LF alone each end a line; lines are read whole, whatever their length. The next
    // CR and the next LF are each searched for once and remembered, so the walk stays linear whatever the
    // line ends are.
    // A byte-order mark that a text editor may have put before the first line is not part of the line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    auto find = [end](const char* from, char c) {
        const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return at ? static_cast<const char*>(at) : end;
    };
    const char* next_cr = begin;
    const char* next_lf = begin;
    const char* start = begin;
    if (begin != end) {
        next_cr = find(begin, '\r');
        next_lf = find(begin, '\n');
    }
    while (start < end) {
        if (next_cr < start) {
            next_cr = find(start, '\r');
        }
        if (next_lf < start) {
            next_lf = find(start, '\n');
        }
        const char* line_end = std::min(next_cr, next_lf);
        const char first = *start;
        // Comments, blank and indented lines have no key: skip them without cutting them up.
        if (line_end != start && first != ';' && first != ' ' && first != '\t') {
            reader.line(std::string_view(start, static_cast<std::size_t>(line_end - start)));
        }
        if (line_end == end) {
            break;
        }
        start = line_end + 1;
        if (*line_end == '\r' && start != end && *start == '\n') {
            ++start;
        }
    }
    reader.finish_unit();
    ReadResult result;
    result.ok = true;
    result.not_kept = reader.take_not_kept();
    return result;
}

ReadResult read_unit_file(const std::string& path, UnitData& data) {
    data.lists.seed_none();
    ReadResult result;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        result.error = "cannot open " + path + ": it is a folder";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "cannot open " + path + ": " + std::generic_category().message(errno);
        return result;
    }
    std::string text;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), size);
        text.resize(static_cast<std::size_t>(in.gcount()));
    } else if (size < 0) { // not seekable (a pipe): read it as a stream
        in.clear();
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (in.bad()) {
        result.error = "cannot read " + path + ": " + std::generic_category().message(errno);
        return result;
    }
    return read_unit_text(text, data);
}

} // namespace ostrel
