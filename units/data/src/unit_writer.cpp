#include "ostrel/unit_writer.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <system_error>

namespace ostrel {

namespace {

constexpr std::string_view crlf = "\r\n";

// 6 significant digits, general notation, no trailing zeros: what printf's "%g" gives, in any locale.
std::string_view float_text(float value, char (&buffer)[32]) {
    const double number = value;
    char* end;
    if (number > -1e6 && number < 1e6 && number == std::trunc(number)) {
        end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int32_t>(number)).ptr; // whole
        if (std::signbit(number) && number == 0) {
            return "-0";
        }
    } else {
        end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 6).ptr;
    }
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}
constexpr std::size_t key_width = 17;

// One keyed line of the output: the key padded to 17 columns, then values separated by ", ". The line is
// gathered in a small buffer and added to the output in one piece.
class Line {
public:
    Line(std::string& out, std::string_view key) : out_(out) {
        put(key);
        constexpr std::string_view padding = "                 ";
        put(padding.substr(0, key.size() < key_width ? key_width - key.size() : 1));
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    ~Line() { flush(); }

    Line& text(std::string_view value) {
        separate();
        put(value);
        return *this;
    }
    Line& number(std::int32_t value) {
        separate();
        room(16);
        used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, value).ptr -
                                         buffer_);
        return *this;
    }
    Line& decimal(float value) {
        char digits[32];
        return text(float_text(value, digits));
    }
    // A position that names no entry (the window's extra "None" item, a lookup that found nothing, a key
    // missing from the unit's block while its list is empty) writes the word "None", the item the window
    // shows for it. An empty word would vanish when the line is read again and move every later value of
    // the line into the field before it.
    Line& word(const ValueList& list, std::int32_t index) {
        const std::string* entry = list.word_at(index);
        return text(entry != nullptr ? std::string_view(*entry) : none_word);
    }
    // Lists of words (attributes, weapon attributes, factions) leave out the positions that name no entry.
    Line& words(const ValueList& list, const std::vector<std::int32_t>& indexes) {
        for (std::int32_t index : indexes) {
            if (const std::string* entry = list.word_at(index)) {
                text(*entry);
            }
        }
        return *this;
    }
    Line& extra(const std::vector<std::string>& values) {
        for (const std::string& value : values) {
            text(value);
        }
        return *this;
    }
    void end() { put(crlf); }

private:
    void separate() {
        if (!first_) {
            put(", ");
        }
        first_ = false;
    }
    void room(std::size_t size) {
        if (used_ + size > sizeof buffer_) {
            flush();
        }
    }
    void put(std::string_view text) {
        room(text.size());
        if (text.size() > sizeof buffer_) {
            out_ += text;
            return;
        }
        std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    void flush() {
        out_.append(buffer_, used_);
        used_ = 0;
    }
    std::string& out_;
    char buffer_[256];
    std::size_t used_ = 0;
    bool first_ = true;
};

// Fields written only when they name something: 0 ("None") and positions outside the list count as none.
bool names_something(const ValueList& list, std::int32_t index) {
    return index != 0 && list.names_entry(index);
}

void write_weapon(std::string& out, const ValueLists& lists, std::string_view key, std::int32_t attack,
                  std::int32_t charge, std::int32_t missile, std::int32_t range, std::int32_t ammo,
                  std::int32_t weapon_type, std::int32_t tech_type, std::int32_t damage_type,
                  std::int32_t sound, std::int32_t attack_delay, const std::vector<std::string>& extra) {
    Line line(out, key);
    line.number(attack).number(charge).word(lists.missile, missile).number(range).number(ammo);
    line.word(lists.weapon_type, weapon_type).word(lists.tech_type, tech_type);
    line.word(lists.damage_type, damage_type).word(lists.hit_sound, sound).number(attack_delay);
    // The eleventh value is written as read; a line that had none gets the constant 1.
    if (extra.empty()) {
        line.number(1);
    } else {
        line.extra(extra);
    }
    line.end();
}

void write_unit(std::string& out, const UnitRecord& u, const ValueLists& lists) {
    Line(out, "type").text(u.type).end();
    Line(out, "dictionary").text(u.dictionary).end();
    Line(out, "category").word(lists.category, u.category).end();
    Line(out, "class").word(lists.unit_class, u.unit_class).end();
    Line(out, "voice_type").word(lists.voice_type, u.voice_type).end();
    Line(out, "soldier")
        .word(lists.soldier_model, u.soldier_model)
        .number(u.soldier_count)
        .number(u.soldier_unit_count)
        .decimal(u.soldier_mass)
        .extra(u.extra.soldier)
        .end();
    // One officer per line, as the game's own files give them.
    for (std::int32_t officer : u.officers) {
        if (names_something(lists.officer, officer)) {
            Line(out, "officer").word(lists.officer, officer).end();
        }
    }
    if (names_something(lists.ship, u.ship)) {
        Line(out, "ship").word(lists.ship, u.ship).end();
    }
    if (names_something(lists.engine, u.engine)) {
        Line(out, "engine").word(lists.engine, u.engine).end();
    }
    if (names_something(lists.animal, u.animal)) {
        Line(out, "animal").word(lists.animal, u.animal).end();
    }
    if (names_something(lists.mount, u.mount)) {
        Line(out, "mount").word(lists.mount, u.mount).end();
    }
    bool any_bonus = false;
    for (std::int32_t opponent : u.mount_effect_mount) {
        any_bonus = any_bonus || names_something(lists.mount, opponent);
    }
    if (any_bonus) {
        Line line(out, "mount_effect");
        for (std::size_t slot = 0; slot < u.mount_effect_mount.size(); ++slot) {
            if (names_something(lists.mount, u.mount_effect_mount[slot])) {
                char buffer[16];
                auto end = std::to_chars(buffer, buffer + sizeof buffer, u.mount_effect_value[slot]).ptr;
                std::string entry = lists.mount.word_or_empty(u.mount_effect_mount[slot]);
                entry += ' ';
                entry.append(buffer, end);
                line.text(entry);
            }
        }
        line.end();
    }
    // The attributes line and the formation line end with the break that starts the next line, so a unit
    // without attributes has an empty line before its formation line.
    if (!u.attributes.empty()) {
        Line(out, "attributes").words(lists.attribute, u.attributes);
    }
    out += crlf;
    {
        Line line(out, "formation");
        line.decimal(u.formation_tight_width)
            .decimal(u.formation_tight_depth)
            .decimal(u.formation_loose_width)
            .decimal(u.formation_loose_depth)
            .number(u.formation_ranks);
        for (std::int32_t style : u.formation_styles) {
            if (lists.formation.names_entry(style)) {
                line.word(lists.formation, style);
            }
        }
        line.extra(u.extra.formation);
    }
    out += crlf;
    Line(out, "stat_health").number(u.health_soldier).number(u.health_mount).extra(u.extra.stat_health).end();
    write_weapon(out, lists, "stat_pri", u.pri_attack, u.pri_charge, u.pri_missile, u.pri_range, u.pri_ammo,
                 u.pri_weapon_type, u.pri_tech_type, u.pri_damage_type, u.pri_sound, u.pri_attack_delay,
                 u.extra.stat_pri);
    Line(out, "stat_pri_attr").words(lists.weapon_attribute, u.pri_attr).end();
    if (u.has_secondary) {
        write_weapon(out, lists, "stat_sec", u.sec_attack, u.sec_charge, u.sec_missile, u.sec_range,
                     u.sec_ammo, u.sec_weapon_type, u.sec_tech_type, u.sec_damage_type, u.sec_sound,
                     u.sec_attack_delay, u.extra.stat_sec);
        Line(out, "stat_sec_attr").words(lists.weapon_attribute, u.sec_attr).end();
    }
    Line(out, "stat_pri_armour")
        .number(u.pri_armour)
        .number(u.pri_skill)
        .number(u.pri_shield)
        .word(lists.defence_type, u.pri_defence_type)
        .extra(u.extra.stat_pri_armour)
        .end();
    Line(out, "stat_sec_armour")
        .number(u.sec_armour)
        .number(u.sec_skill)
        .word(lists.defence_type, u.sec_defence_type)
        .extra(u.extra.stat_sec_armour)
        .end();
    Line(out, "stat_heat").number(u.heat).extra(u.extra.stat_heat).end();
    {
        Line line(out, "stat_ground");
        for (std::int32_t value : u.ground) {
            line.number(value);
        }
        line.extra(u.extra.stat_ground).end();
    }
    Line(out, "stat_mental")
        .number(u.morale)
        .word(lists.discipline, u.discipline)
        .word(lists.training, u.training)
        .extra(u.extra.stat_mental)
        .end();
    Line(out, "stat_charge_dist").number(u.charge_dist).extra(u.extra.stat_charge_dist).end();
    Line(out, "stat_fire_delay").number(u.fire_delay).extra(u.extra.stat_fire_delay).end();
    Line(out, "stat_food").decimal(u.food[0]).decimal(u.food[1]).extra(u.extra.stat_food).end();
    {
        Line line(out, "stat_cost");
        for (std::int32_t value : u.cost) {
            line.number(value);
        }
        line.extra(u.extra.stat_cost).end();
    }
    if (!u.ownership.empty()) {
        Line(out, "ownership").words(lists.ownership, u.ownership).end();
    }
    out += crlf;
    out += crlf;
}

std::string error_text(std::string_view what, const std::string& path, const std::error_code& ec) {
    std::string text(what);
    text += ' ';
    text += path;
    text += ": ";
    text += ec.message();
    return text;
}

} // namespace

std::string format_float(float value) {
    char buffer[32];
    return std::string(float_text(value, buffer));
}

std::string output_path(const std::string& read_path) {
    return read_path + ".OSTREL";
}

std::string unit_file_text(const UnitData& data) {
    std::string out;
    out.reserve(1024 + static_cast<std::size_t>(data.units.size()) * 900);
    out += ";\r\n";
    out += "; RTW Unit Details Ostrel Unit Editor - generated unit descriptions\r\n";
    out += ";\r\n";
    out += "\r\n";
    out += "; Visit ";
    out += help_page_address;
    out += " for help & support with this tool.\r\n";
    out += "\r\n";
    out += "; Use of this tool & generated data file is purely at the risk of the\r\n";
    out += "; tool operator, and no guarentee is given against loss or curruption\r\n";
    out += "; of data here in.\r\n";
    out += "\r\n";
    for (const UnitRecord& unit : data.units) {
        write_unit(out, unit, data.lists);
    }
    return out;
}

WriteResult write_unit_file(const std::string& read_path, const UnitData& data) {
    namespace fs = std::filesystem;
    WriteResult result;
    result.path = output_path(read_path);
    const std::string text = unit_file_text(data);

    // A temporary file beside the target, renamed over it once it is complete.
    std::random_device random;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string temporary =
        result.path + ".tmp-" + std::to_string(random()) + "-" + std::to_string(stamp & 0xffffff);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            result.error =
                error_text("cannot create", temporary, std::error_code(errno, std::generic_category()));
            return result;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            const std::error_code cause(errno, std::generic_category());
            std::error_code ignored;
            fs::remove(temporary, ignored);
            result.error = error_text("cannot write", temporary, cause);
            return result;
        }
    }
    std::error_code ec;
    // A file replaced keeps its permissions.
    auto status = fs::status(result.path, ec);
    if (!ec && fs::is_regular_file(status)) {
        fs::permissions(temporary, status.permissions(), ec);
    }
    ec.clear();
    fs::rename(temporary, result.path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        result.error = error_text("cannot replace", result.path, ec);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace ostrel
