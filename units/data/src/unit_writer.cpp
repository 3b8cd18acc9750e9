#include "ostrel/unit_writer.h"

#include "kit/files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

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

// A blank line: nothing but spaces and tabs.
bool is_blank_line(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Fields written only when they name something: 0 ("None") and positions outside the list count as none.
bool names_something(const ValueList& list, std::int32_t index) {
    return index != 0 && list.names_entry(index);
}

bool names_any(const ValueList& list, const std::vector<std::int32_t>& indexes) {
    return std::any_of(indexes.begin(), indexes.end(),
                       [&list](std::int32_t i) { return list.names_entry(i); });
}

// The output of the store: a growing string (unit_file_text()) or the sink of the file being replaced.
// `block_buffer` is where the blocks of units are gathered and `end_block` hands a gathered block on: the
// string takes them in place, the sink by the block from a buffer of the writer's own.
struct StringOut {
    std::string& text;
    void write(std::string_view bytes) { text += bytes; }
    std::string& block_buffer(std::string&) { return text; }
    void end_block(std::string&) {}
};
struct SinkOut {
    kit::files::OutputSink& sink;
    void write(std::string_view bytes) { sink.write(bytes); }
    std::string& block_buffer(std::string& own) {
        own.reserve(4096);
        return own;
    }
    void end_block(std::string& own) {
        sink.write(own);
        own.clear();
    }
};

// Writes the blocks of units. Each block is gathered in one buffer and handed to the output whole. The
// record's kept texts (see KeptText) are written with their pieces; blank lines kept from the file are
// held back until a line follows them in the block, so a block never ends in blank lines of its own
// before the two that separate it from the next.
template <class Out> class BlockWriter {
public:
    BlockWriter(Out& out, const ValueLists& lists)
        : out_(out), lists_(lists), line_(out.block_buffer(own_)) {}

    void write(const UnitRecord& u) {
        u_ = &u;
        const std::vector<KeptText>* kept = &u.kept;
        auto by_piece = [](const KeptText& a, const KeptText& b) { return a.piece < b.piece; };
        if (!std::is_sorted(kept->begin(), kept->end(), by_piece)) {
            // A record put together by hand: its texts are put in the order of their pieces first.
            sorted_ = u.kept;
            std::stable_sort(sorted_.begin(), sorted_.end(), by_piece);
            kept = &sorted_;
        }
        next_ = kept->data();
        end_ = kept->data() + kept->size();
        held_blanks_ = 0;
        for (int p = 0; p < unit_piece_count; ++p) {
            piece(u, static_cast<UnitPiece>(p));
        }
        held_blanks_ = 0;
        line_ += "\r\n\r\n";
        out_.end_block(line_);
    }

private:
    // The kept texts of one piece.
    struct Texts {
        const KeptText* begin;
        const KeptText* end;
    };

    Texts texts_of(UnitPiece p) {
        const KeptText* begin = next_;
        while (next_ != end_ && next_->piece <= p) {
            ++next_;
        }
        // Texts of pieces before p would have been taken already; a piece beyond `end` does not exist.
        return Texts{begin, next_};
    }

    void piece(const UnitRecord& u, UnitPiece p) {
        const Texts texts = texts_of(p);
        const ValueLists& l = lists_;
        bool written = true;
        switch (p) {
        case UnitPiece::leading:
        case UnitPiece::end:
            written = false;
            break;
        case UnitPiece::type:
            start("type").text(u.type);
            finish(texts);
            break;
        case UnitPiece::dictionary:
            start("dictionary").text(u.dictionary);
            finish(texts);
            break;
        case UnitPiece::category:
            start("category").word(l.category, u.category);
            finish(texts);
            break;
        case UnitPiece::unit_class:
            start("class").word(l.unit_class, u.unit_class);
            finish(texts);
            break;
        case UnitPiece::voice_type:
            start("voice_type").word(l.voice_type, u.voice_type);
            finish(texts);
            break;
        case UnitPiece::soldier:
            written = u.has_soldier;
            if (written) {
                start("soldier").word(l.soldier_model, u.soldier_model).number(u.soldier_count);
                number(u.soldier_unit_count).decimal(u.soldier_mass);
                finish(texts);
            }
            break;
        case UnitPiece::officer:
            officers(u, texts);
            return;
        case UnitPiece::ship:
            written = single(texts, "ship", l.ship, u.ship);
            break;
        case UnitPiece::engine:
            written = single(texts, "engine", l.engine, u.engine);
            break;
        case UnitPiece::animal:
            written = single(texts, "animal", l.animal, u.animal);
            break;
        case UnitPiece::mount:
            written = single(texts, "mount", l.mount, u.mount);
            break;
        case UnitPiece::mount_effect:
            written = mount_effects(u, texts);
            break;
        case UnitPiece::attributes:
            written = names_any(l.attribute, u.attributes);
            if (written) {
                start("attributes").words(l.attribute, u.attributes);
                finish(texts);
            }
            break;
        case UnitPiece::formation:
            // A unit without attributes has an empty line where its attributes line would stand.
            if (!names_any(l.attribute, u.attributes)) {
                own_line("");
            }
            start("formation").decimal(u.formation_tight_width).decimal(u.formation_tight_depth);
            decimal(u.formation_loose_width).decimal(u.formation_loose_depth).number(u.formation_ranks);
            for (std::int32_t style : u.formation_styles) {
                if (l.formation.names_entry(style)) {
                    word(l.formation, style);
                }
            }
            finish(texts);
            break;
        case UnitPiece::stat_health:
            start("stat_health").number(u.health_soldier).number(u.health_mount);
            finish(texts);
            break;
        case UnitPiece::stat_pri:
            weapon("stat_pri", u.pri_attack, u.pri_charge, u.pri_missile, u.pri_range, u.pri_ammo,
                   u.pri_weapon_type, u.pri_tech_type, u.pri_damage_type, u.pri_sound, u.pri_attack_delay,
                   texts);
            break;
        case UnitPiece::stat_pri_attr:
            start("stat_pri_attr").words(l.weapon_attribute, u.pri_attr);
            finish(texts);
            break;
        case UnitPiece::stat_sec:
            written = u.has_secondary;
            if (written) {
                weapon("stat_sec", u.sec_attack, u.sec_charge, u.sec_missile, u.sec_range, u.sec_ammo,
                       u.sec_weapon_type, u.sec_tech_type, u.sec_damage_type, u.sec_sound, u.sec_attack_delay,
                       texts);
            }
            break;
        case UnitPiece::stat_sec_attr:
            written = u.has_secondary;
            if (written) {
                start("stat_sec_attr").words(l.weapon_attribute, u.sec_attr);
                finish(texts);
            }
            break;
        case UnitPiece::stat_pri_armour:
            start("stat_pri_armour").number(u.pri_armour).number(u.pri_skill).number(u.pri_shield);
            word(l.defence_type, u.pri_defence_type);
            finish(texts);
            break;
        case UnitPiece::stat_sec_armour:
            start("stat_sec_armour").number(u.sec_armour).number(u.sec_skill);
            word(l.defence_type, u.sec_defence_type);
            finish(texts);
            break;
        case UnitPiece::stat_heat:
            start("stat_heat").number(u.heat);
            finish(texts);
            break;
        case UnitPiece::stat_ground:
            start("stat_ground");
            for (std::int32_t value : u.ground) {
                number(value);
            }
            finish(texts);
            break;
        case UnitPiece::stat_mental:
            start("stat_mental")
                .number(u.morale)
                .word(l.discipline, u.discipline)
                .word(l.training, u.training);
            finish(texts);
            break;
        case UnitPiece::stat_charge_dist:
            start("stat_charge_dist").number(u.charge_dist);
            finish(texts);
            break;
        case UnitPiece::stat_fire_delay:
            start("stat_fire_delay").number(u.fire_delay);
            finish(texts);
            break;
        case UnitPiece::stat_food:
            start("stat_food").decimal(u.food[0]).decimal(u.food[1]);
            finish(texts);
            break;
        case UnitPiece::stat_cost:
            start("stat_cost");
            for (std::int32_t value : u.cost) {
                number(value);
            }
            finish(texts);
            break;
        case UnitPiece::ownership:
            written = names_any(l.ownership, u.ownership);
            if (written) {
                start("ownership").words(l.ownership, u.ownership);
                finish(texts);
            }
            break;
        }
        if (!written) {
            comments_as_lines(texts);
        }
        kept_lines(texts);
    }

    bool single(Texts texts, std::string_view key, const ValueList& list, std::int32_t index) {
        if (!names_something(list, index)) {
            return false;
        }
        start(key).word(list, index);
        finish(texts);
        return true;
    }

    void weapon(std::string_view key, std::int32_t attack, std::int32_t charge, std::int32_t missile,
                std::int32_t range, std::int32_t ammo, std::int32_t weapon_type, std::int32_t tech_type,
                std::int32_t damage_type, std::int32_t sound, std::int32_t attack_delay, Texts texts) {
        const ValueLists& l = lists_;
        start(key).number(attack).number(charge).word(l.missile, missile).number(range).number(ammo);
        word(l.weapon_type, weapon_type).word(l.tech_type, tech_type).word(l.damage_type, damage_type);
        word(l.hit_sound, sound).number(attack_delay);
        // The values after the tenth are written as read; a line that had none gets the constant 1.
        if (!has_values(texts)) {
            number(1);
        }
        finish(texts);
    }

    // One `officer` line per officer, as the game's own files give them: the slots, then the officers
    // beyond them. A comment goes with the officer it was read with.
    void officers(const UnitRecord& u, Texts texts) {
        const KeptText* comment = texts.begin;
        auto next_comment = [&comment, texts] {
            while (comment != texts.end && comment->kind != KeptKind::comment) {
                ++comment;
            }
        };
        next_comment();
        // Comments of rows before `row` whose officer is not written become lines of their own.
        std::vector<const KeptText*> orphans;
        auto line_for = [&](std::uint32_t row, std::string_view officer) {
            while (comment != texts.end && comment->row < row) {
                orphans.push_back(comment);
                ++comment;
                next_comment();
            }
            start("officer").text(officer);
            if (comment != texts.end && comment->row == row) {
                put_comment(u_->text_of(*comment));
                ++comment;
                next_comment();
            }
            end_line();
        };
        for (std::size_t slot = 0; slot < u.officers.size(); ++slot) {
            if (names_something(lists_.officer, u.officers[slot])) {
                line_for(static_cast<std::uint32_t>(slot), lists_.officer.word_or_empty(u.officers[slot]));
            }
        }
        std::uint32_t row = static_cast<std::uint32_t>(u.officers.size());
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind == KeptKind::values) {
                line_for(row++, u_->text_of(*t));
            }
        }
        for (; comment != texts.end; ++comment) {
            if (comment->kind == KeptKind::comment) {
                orphans.push_back(comment);
            }
        }
        for (const KeptText* orphan : orphans) {
            comment_line(u_->text_of(*orphan));
        }
        kept_lines(texts);
    }

    bool mount_effects(const UnitRecord& u, Texts texts) {
        bool any = has_values(texts);
        for (std::int32_t opponent : u.mount_effect_mount) {
            any = any || names_something(lists_.mount, opponent);
        }
        if (!any) {
            return false;
        }
        start("mount_effect");
        for (std::size_t slot = 0; slot < u.mount_effect_mount.size(); ++slot) {
            if (names_something(lists_.mount, u.mount_effect_mount[slot])) {
                separate();
                line_ += lists_.mount.word_or_empty(u.mount_effect_mount[slot]);
                line_ += ' ';
                append_number(u.mount_effect_value[slot]);
            }
        }
        finish(texts);
        return true;
    }

    // Starts a line of the block, which is gathered whole in line_ and then handed to the output.
    BlockWriter& start(std::string_view key) {
        flush_blanks();
        line_start_ = line_.size();
        line_ += key;
        line_.append(key.size() < key_width ? key_width - key.size() : 1, ' ');
        key_size_ = key.size();
        padded_size_ = line_.size() - line_start_;
        values_ = 0;
        return *this;
    }
    void separate() {
        if (values_++ > 0) {
            line_ += ", ";
        }
    }
    BlockWriter& text(std::string_view value) {
        separate();
        line_ += value;
        return *this;
    }
    void append_number(std::int32_t value) {
        char digits[16];
        line_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    BlockWriter& number(std::int32_t value) {
        separate();
        append_number(value);
        return *this;
    }
    BlockWriter& decimal(float value) {
        char digits[32];
        return text(float_text(value, digits));
    }
    // A position that names no entry (the window's extra "None" item, a lookup that found nothing, a key
    // missing from the unit's block while its list is empty) writes the word "None", the item the window
    // shows for it. An empty word would vanish when the line is read again and move every later value of
    // the line into the field before it.
    BlockWriter& word(const ValueList& list, std::int32_t index) {
        const std::string* entry = list.word_at(index);
        return text(entry != nullptr ? std::string_view(*entry) : none_word);
    }
    // Lists of words (attributes, weapon attributes, factions) leave out the positions that name no entry.
    BlockWriter& words(const ValueList& list, const std::vector<std::int32_t>& indexes) {
        for (std::int32_t index : indexes) {
            if (const std::string* entry = list.word_at(index)) {
                text(*entry);
            }
        }
        return *this;
    }

    bool has_values(Texts texts) const {
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind == KeptKind::values && !t->size == 0) {
                return true;
            }
        }
        return false;
    }

    // Ends the line with the piece's kept values and comment.
    void finish(Texts texts) {
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind == KeptKind::values && !t->size == 0) {
                text(u_->text_of(*t));
            }
        }
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind == KeptKind::comment) {
                put_comment(u_->text_of(*t));
            }
        }
        end_line();
    }
    void put_comment(std::string_view comment) {
        // A line without values keeps the blanks that stood between its key and the comment instead of the
        // padding, so that the comment reads back as it was.
        if (line_.size() - line_start_ == padded_size_) {
            line_.resize(line_start_ + key_size_);
        }
        line_ += comment;
    }
    void end_line() { line_ += crlf; }

    void own_line(std::string_view text) {
        flush_blanks();
        line_ += text;
        line_ += crlf;
    }
    void comment_line(std::string_view comment) {
        own_line(comment.substr(std::min(comment.find(';'), comment.size())));
    }
    void comments_as_lines(Texts texts) {
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind == KeptKind::comment) {
                comment_line(u_->text_of(*t));
            }
        }
    }
    void kept_lines(Texts texts) {
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind != KeptKind::line) {
                continue;
            }
            if (is_blank_line(u_->text_of(*t))) {
                ++held_blanks_;
            } else {
                own_line(u_->text_of(*t));
            }
        }
    }
    void flush_blanks() {
        for (; held_blanks_ > 0; --held_blanks_) {
            line_ += crlf;
        }
    }

    Out& out_;
    const ValueLists& lists_;
    std::string own_;   // the block buffer when the output takes no blocks in place
    std::string& line_; // the block being gathered: the lines are appended to it
    std::size_t line_start_ = 0;
    std::size_t key_size_ = 0;
    std::size_t padded_size_ = 0;
    std::size_t values_ = 0;
    std::size_t held_blanks_ = 0;
    const UnitRecord* u_ = nullptr; // the unit being written
    const KeptText* next_ = nullptr;
    const KeptText* end_ = nullptr;
    std::vector<KeptText> sorted_;
};

template <class Out> void write_file(Out& out, const UnitData& data) {
    out.write(";\r\n");
    out.write("; RTW Unit Details Ostrel Unit Editor - generated unit descriptions\r\n");
    out.write(";\r\n");
    out.write("\r\n");
    out.write("; Visit ");
    out.write(help_page_address);
    out.write(" for help & support with this tool.\r\n");
    out.write("\r\n");
    out.write("; Use of this tool & generated data file is purely at the risk of the\r\n");
    out.write("; tool operator, and no guarentee is given against loss or curruption\r\n");
    out.write("; of data here in.\r\n");
    out.write("\r\n");
    for (const std::string& line : data.head_lines) {
        out.write(line);
        out.write(crlf);
    }
    BlockWriter<Out> blocks(out, data.lists);
    for (const UnitRecord& unit : data.units) {
        blocks.write(unit);
    }
    for (const std::string& line : data.tail_lines) {
        out.write(line);
        out.write(crlf);
    }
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
    std::string text;
    // A block of the record's own lines takes some 800 bytes, besides the texts it keeps.
    std::size_t size = 1024;
    for (const UnitRecord& unit : data.units) {
        size += 900 + unit.kept_bytes.size();
    }
    text.reserve(size);
    StringOut out{text};
    write_file(out, data);
    return text;
}

WriteResult write_unit_file(const std::string& read_path, const UnitData& data) {
    WriteResult result;
    result.path = output_path(read_path);
    const kit::files::WriteResult written =
        kit::files::replaceFileWith(result.path, [&data](kit::files::OutputSink& sink) {
            SinkOut out{sink};
            write_file(out, data);
        });
    result.ok = written.ok;
    result.error = written.error;
    return result;
}

} // namespace ostrel
