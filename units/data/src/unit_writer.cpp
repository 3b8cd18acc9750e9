#include "ostrel/unit_writer.h"

#include "kit/files.h"
#include "unit_block.h"
#include "weapon_fields.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace ostrel {

namespace {

constexpr std::string_view kCrlf = "\r\n";

// Whether a float's shortest text is written as "%g" writes it: plain digits with a point, of at most 6
// significant digits (leading zeros are not significant).
bool shortFormIsGeneralText(std::string_view text) {
    int digits = 0;
    bool leading = true;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            leading = leading && c == '0';
            digits += leading ? 0 : 1;
        } else if (c != '.' && c != '-') {
            return false; // an exponent, or no number ("inf", "nan")
        }
    }
    return digits <= 6;
}

// 6 significant digits, general notation, no trailing zeros: what printf's "%g" gives, in any locale.
std::string_view floatText(float value, char (&buffer)[32]) {
    const double number = value;
    char* end;
    if (number > -1e6 && number < 1e6 && number == std::trunc(number)) {
        end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int32_t>(number)).ptr; // whole
        if (std::signbit(number) && number == 0) {
            return "-0";
        }
    } else {
        // The float's shortest form is the %g text whenever it has at most 6 significant digits and no
        // exponent: a float carries more than 6 digits, so rounding its exact value to 6 digits gives those
        // digits back. Finding the shortest form is much cheaper than rounding to a precision.
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general).ptr;
        if (!shortFormIsGeneralText(std::string_view(buffer, static_cast<std::size_t>(end - buffer)))) {
            end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 6).ptr;
        }
    }
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}
constexpr std::size_t kKeyWidth = 17;

// A blank line: nothing but spaces and tabs.
bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Fields written only when they name something: 0 ("None") and positions outside the list count as none.
bool namesSomething(const ValueList& list, std::int32_t index) {
    return index != 0 && list.namesEntry(index);
}

bool namesAny(const ValueList& list, const std::vector<std::int32_t>& indexes) {
    return std::any_of(indexes.begin(), indexes.end(),
                       [&list](std::int32_t i) { return list.namesEntry(i); });
}

// The output of the store: a growing string (unitFileText()) or the sink of the file being replaced.
struct StringOut {
    std::string& text;
    void write(std::string_view bytes) { text += bytes; }
};
struct SinkOut {
    kit::files::OutputSink& sink;
    void write(std::string_view bytes) { sink.write(bytes); }
};

// The bytes of the block being written. Appending is a check for room and a copy: the lines are made of
// many short pieces (keys, numbers, words, ", "), and room for a whole line's fixed parts is made once
// when it starts.
class BlockBuffer {
public:
    explicit BlockBuffer(std::size_t capacity) { grow(capacity); }

    std::size_t size() const { return static_cast<std::size_t>(end_ - data_); }
    std::string_view view() const { return std::string_view(data_, size()); }
    void clear() { end_ = data_; }
    void shrink(std::size_t size) { end_ = data_ + size; }

    // Room for `size` more bytes; the returned position is where they go (see commit).
    char* room(std::size_t size) {
        if (static_cast<std::size_t>(limit_ - end_) < size) {
            grow(size);
        }
        return end_;
    }
    void commit(char* end) { end_ = end; }

    void append(std::string_view bytes) {
        char* at = room(bytes.size());
        copyBytes(at, bytes.data(), bytes.size());
        end_ = at + bytes.size();
    }

    // Most pieces are short words: those of up to sixteen bytes are copied in two overlapping moves of
    // eight or four bytes instead of a call.
    static void copyBytes(char* to, const char* from, std::size_t size) {
        if (size >= 8 && size <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else if (size >= 4 && size < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + size - 4, from + size - 4, 4);
        } else if (size < 4) {
            for (std::size_t i = 0; i < size; ++i) {
                to[i] = from[i];
            }
        } else {
            std::memcpy(to, from, size);
        }
    }
    void append(char c) {
        char* at = room(1);
        *at = c;
        end_ = at + 1;
    }

private:
    void grow(std::size_t size) {
        const std::size_t used = this->size();
        const std::size_t capacity =
            std::max(static_cast<std::size_t>(limit_ - data_) * 2, used + size + 256);
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (used > 0) {
            std::memcpy(bigger.get(), data_, used);
        }
        storage_ = std::move(bigger);
        data_ = storage_.get();
        end_ = data_ + used;
        limit_ = data_ + capacity;
    }

    std::unique_ptr<char[]> storage_;
    char* data_ = nullptr;
    char* end_ = nullptr;
    char* limit_ = nullptr;
};

// Writes the blocks of units. The blocks are gathered in one buffer and handed to the output in runs. The
// record's kept texts (see KeptText) are written with their pieces; blank lines kept from the file are
// held back until a line follows them in the block, so a block never ends in blank lines of its own
// before the two that separate it from the next.
template <class Out> class BlockWriter {
public:
    BlockWriter(Out& out, const ValueLists& lists)
        : out_(out), lists_(lists), line_(kHandOnSize + 16 * 1024) {}

    void write(const UnitRecord& u) {
        u_ = &u;
        const std::vector<KeptText>* kept = &u.kept;
        auto byPiece = [](const KeptText& a, const KeptText& b) { return a.piece < b.piece; };
        if (!std::is_sorted(kept->begin(), kept->end(), byPiece)) {
            // A record put together by hand: its texts are put in the order of their pieces first.
            sorted_ = u.kept;
            std::stable_sort(sorted_.begin(), sorted_.end(), byPiece);
            kept = &sorted_;
        }
        next_ = kept->data();
        end_ = kept->data() + kept->size();
        heldBlanks_ = 0;
        for (int p = 0; p < kUnitPieceCount; ++p) {
            piece(u, static_cast<UnitPiece>(p));
        }
        heldBlanks_ = 0;
        line_.append("\r\n\r\n");
        if (line_.size() >= kHandOnSize) {
            flush();
        }
    }

    // The line(s) of one piece of a unit in the writer's layout, each ended by `lineBreak`: for a line the
    // user edited, written in place of the file's line(s). The lines kept after the piece are not part of it.
    std::string_view pieceText(const UnitRecord& u, UnitPiece p, std::string_view lineBreak) {
        u_ = &u;
        const std::vector<KeptText>* kept = &u.kept;
        auto byPiece = [](const KeptText& a, const KeptText& b) { return a.piece < b.piece; };
        if (!std::is_sorted(kept->begin(), kept->end(), byPiece)) {
            sorted_ = u.kept;
            std::stable_sort(sorted_.begin(), sorted_.end(), byPiece);
            kept = &sorted_;
        }
        const KeptText* first = kept->data();
        end_ = kept->data() + kept->size();
        while (first != end_ && first->piece < p) {
            ++first;
        }
        next_ = first;
        heldBlanks_ = 0;
        line_.clear();
        break_ = lineBreak;
        pieceOnly_ = true;
        piece(u, p);
        pieceOnly_ = false;
        break_ = kCrlf;
        return line_.view();
    }

    // Hands the blocks gathered so far to the output.
    void flush() {
        out_.write(line_.view());
        line_.clear();
    }

private:
    // Blocks are handed on in runs of this size: a file's sink writes a run this large straight to the file
    // instead of copying it into its own buffer first.
    static constexpr std::size_t kHandOnSize = 256 * 1024;

    // The kept texts of one piece.
    struct Texts {
        const KeptText* begin;
        const KeptText* end;
    };

    Texts textsOf(UnitPiece p) {
        const KeptText* begin = next_;
        while (next_ != end_ && next_->piece <= p) {
            ++next_;
        }
        // Texts of pieces before p would have been taken already; a piece beyond `End` does not exist.
        return Texts{begin, next_};
    }

    void piece(const UnitRecord& u, UnitPiece p) {
        const Texts texts = textsOf(p);
        const ValueLists& l = lists_;
        bool written = true;
        switch (p) {
        case UnitPiece::Leading:
        case UnitPiece::End:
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
            written = u.hasSoldier;
            if (written) {
                start("soldier").word(l.soldierModel, u.soldierModel).number(u.soldierCount);
                number(u.soldierUnitCount).decimal(u.soldierMass);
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
            written = mountEffects(u, texts);
            break;
        case UnitPiece::attributes:
            written = namesAny(l.attribute, u.attributes);
            if (written) {
                start("attributes").words(l.attribute, u.attributes);
                finish(texts);
            }
            break;
        case UnitPiece::formation:
            // A unit without attributes has an empty line where its attributes line would stand.
            if (!pieceOnly_ && !namesAny(l.attribute, u.attributes)) {
                ownLine("");
            }
            start("formation").decimal(u.formationTightWidth).decimal(u.formationTightDepth);
            decimal(u.formationLooseWidth).decimal(u.formationLooseDepth).number(u.formationRanks);
            for (std::int32_t style : u.formationStyles) {
                if (l.formation.namesEntry(style)) {
                    word(l.formation, style);
                }
            }
            finish(texts);
            break;
        case UnitPiece::stat_health:
            start("stat_health").number(u.healthSoldier).number(u.healthMount);
            finish(texts);
            break;
        case UnitPiece::stat_pri:
            weapon("stat_pri", u, kPrimaryWeapon, texts);
            break;
        case UnitPiece::stat_pri_attr:
            start("stat_pri_attr").words(l.weaponAttribute, u.priAttr);
            finish(texts);
            break;
        case UnitPiece::stat_sec:
            written = u.hasSecondary;
            if (written) {
                weapon("stat_sec", u, kSecondaryWeapon, texts);
            }
            break;
        case UnitPiece::stat_sec_attr:
            written = u.hasSecondary;
            if (written) {
                start("stat_sec_attr").words(l.weaponAttribute, u.secAttr);
                finish(texts);
            }
            break;
        case UnitPiece::stat_pri_armour:
            start("stat_pri_armour").number(u.priArmour).number(u.priSkill).number(u.priShield);
            word(l.defenceType, u.priDefenceType);
            finish(texts);
            break;
        case UnitPiece::stat_sec_armour:
            start("stat_sec_armour").number(u.secArmour).number(u.secSkill);
            word(l.defenceType, u.secDefenceType);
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
            start("stat_charge_dist").number(u.chargeDist);
            finish(texts);
            break;
        case UnitPiece::stat_fire_delay:
            start("stat_fire_delay").number(u.fireDelay);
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
            written = namesAny(l.ownership, u.ownership);
            if (written) {
                start("ownership").words(l.ownership, u.ownership);
                finish(texts);
            }
            break;
        }
        if (!written) {
            commentsAsLines(texts);
        }
        keptLines(texts);
    }

    bool single(Texts texts, std::string_view key, const ValueList& list, std::int32_t index) {
        if (!namesSomething(list, index)) {
            return false;
        }
        start(key).word(list, index);
        finish(texts);
        return true;
    }

    void weapon(std::string_view key, const UnitRecord& u, const WeaponFields& w, Texts texts) {
        const ValueLists& l = lists_;
        start(key).number(u.*w.attack).number(u.*w.charge).word(l.missile, u.*w.missile);
        number(u.*w.range).number(u.*w.ammo).word(l.weaponType, u.*w.weaponType);
        word(l.techType, u.*w.techType).word(l.damageType, u.*w.damageType).word(l.hitSound, u.*w.sound);
        number(u.*w.attackDelay);
        // The values after the tenth are written as read; a line that had none gets the constant 1.
        if (!hasValues(texts)) {
            number(1);
        }
        finish(texts);
    }

    // One `officer` line per officer, as the game's own files give them: the slots, then the officers
    // beyond them. A comment goes with the officer it was read with.
    void officers(const UnitRecord& u, Texts texts) {
        const KeptText* comment = texts.begin;
        auto nextComment = [&comment, texts] {
            while (comment != texts.end && comment->kind != KeptKind::Comment) {
                ++comment;
            }
        };
        nextComment();
        // Comments of rows before `row` whose officer is not written become lines of their own.
        std::vector<const KeptText*> orphans;
        auto lineFor = [&](std::uint32_t row, std::string_view officer) {
            while (comment != texts.end && comment->row < row) {
                orphans.push_back(comment);
                ++comment;
                nextComment();
            }
            start("officer").text(officer);
            if (comment != texts.end && comment->row == row) {
                putComment(u_->textOf(*comment));
                ++comment;
                nextComment();
            }
            endLine();
        };
        for (std::size_t slot = 0; slot < u.officers.size(); ++slot) {
            if (namesSomething(lists_.officer, u.officers[slot])) {
                lineFor(static_cast<std::uint32_t>(slot), lists_.officer.wordOrEmpty(u.officers[slot]));
            }
        }
        std::uint32_t row = static_cast<std::uint32_t>(u.officers.size());
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind == KeptKind::Values) {
                lineFor(row++, u_->textOf(*t));
            }
        }
        for (; comment != texts.end; ++comment) {
            if (comment->kind == KeptKind::Comment) {
                orphans.push_back(comment);
            }
        }
        for (const KeptText* orphan : orphans) {
            commentLine(u_->textOf(*orphan));
        }
        keptLines(texts);
    }

    bool mountEffects(const UnitRecord& u, Texts texts) {
        bool any = hasValues(texts);
        for (std::int32_t opponent : u.mountEffectMount) {
            any = any || namesSomething(lists_.mount, opponent);
        }
        if (!any) {
            return false;
        }
        start("mount_effect");
        for (std::size_t slot = 0; slot < u.mountEffectMount.size(); ++slot) {
            if (namesSomething(lists_.mount, u.mountEffectMount[slot])) {
                separate();
                line_.append(lists_.mount.wordOrEmpty(u.mountEffectMount[slot]));
                line_.append(' ');
                appendNumber(u.mountEffectValue[slot]);
            }
        }
        finish(texts);
        return true;
    }

    // Starts a line of the block, which is gathered whole in line_ and then handed to the output.
    BlockWriter& start(std::string_view key) {
        flushBlanks();
        lineStart_ = line_.size();
        // The key padded with blanks to its column: the blanks are written first and the key over them.
        char* at = line_.room(key.size() + kKeyWidth + 1);
        std::memset(at, ' ', kKeyWidth);
        BlockBuffer::copyBytes(at, key.data(), key.size());
        at += key.size() < kKeyWidth ? kKeyWidth : key.size() + 1;
        at[-1] = ' ';
        line_.commit(at);
        keySize_ = key.size();
        paddedSize_ = line_.size() - lineStart_;
        values_ = 0;
        return *this;
    }
    void separate() {
        if (values_++ > 0) {
            char* at = line_.room(2);
            at[0] = ',';
            at[1] = ' ';
            line_.commit(at + 2);
        }
    }
    // Room for a value and the ", " before it when it is not the line's first: one check for both.
    char* roomForValue(std::size_t size) {
        char* at = line_.room(size + 2);
        if (values_++ > 0) {
            at[0] = ',';
            at[1] = ' ';
            at += 2;
        }
        return at;
    }
    BlockWriter& text(std::string_view value) {
        char* at = roomForValue(value.size());
        BlockBuffer::copyBytes(at, value.data(), value.size());
        line_.commit(at + value.size());
        return *this;
    }
    // Most numbers of a unit are of one or two digits: those are written without the library call.
    static char* putNumber(char* at, std::int32_t value) {
        if (value >= 0 && value < 10) {
            *at = static_cast<char>('0' + value);
            return at + 1;
        }
        if (value >= 10 && value < 100) {
            at[0] = static_cast<char>('0' + value / 10);
            at[1] = static_cast<char>('0' + value % 10);
            return at + 2;
        }
        return std::to_chars(at, at + 16, value).ptr;
    }
    void appendNumber(std::int32_t value) {
        char* at = line_.room(16);
        line_.commit(putNumber(at, value));
    }
    BlockWriter& number(std::int32_t value) {
        line_.commit(putNumber(roomForValue(16), value));
        return *this;
    }
    BlockWriter& decimal(float value) {
        char digits[32];
        return text(floatText(value, digits));
    }
    // A position that names no entry (the window's extra "None" item, a lookup that found nothing, a key
    // missing from the unit's block while its list is empty) writes the word "None", the item the window
    // shows for it. An empty word would vanish when the line is read again and move every later value of
    // the line into the field before it.
    BlockWriter& word(const ValueList& list, std::int32_t index) {
        const std::string* entry = list.wordAt(index);
        return text(entry != nullptr ? std::string_view(*entry) : kNoneWord);
    }
    // Lists of words (attributes, weapon attributes, factions) leave out the positions that name no entry.
    BlockWriter& words(const ValueList& list, const std::vector<std::int32_t>& indexes) {
        for (std::int32_t index : indexes) {
            if (const std::string* entry = list.wordAt(index)) {
                text(*entry);
            }
        }
        return *this;
    }

    bool hasValues(Texts texts) const {
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind == KeptKind::Values && t->size != 0) {
                return true;
            }
        }
        return false;
    }

    // Ends the line with the piece's kept values and comment.
    void finish(Texts texts) {
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind == KeptKind::Values && t->size != 0) {
                text(u_->textOf(*t));
            }
        }
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind == KeptKind::Comment) {
                putComment(u_->textOf(*t));
            }
        }
        endLine();
    }
    void putComment(std::string_view comment) {
        // A line without values keeps the blanks that stood between its key and the comment instead of the
        // padding, so that the comment reads back as it was.
        if (line_.size() - lineStart_ == paddedSize_) {
            line_.shrink(lineStart_ + keySize_);
        }
        line_.append(comment);
    }
    void endLine() { line_.append(break_); }

    void ownLine(std::string_view text) {
        flushBlanks();
        line_.append(text);
        line_.append(break_);
    }
    void commentLine(std::string_view comment) {
        ownLine(comment.substr(std::min(comment.find(';'), comment.size())));
    }
    void commentsAsLines(Texts texts) {
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind == KeptKind::Comment) {
                commentLine(u_->textOf(*t));
            }
        }
    }
    void keptLines(Texts texts) {
        if (pieceOnly_) {
            return;
        }
        for (const KeptText* t = texts.begin; t != texts.end; ++t) {
            if (t->kind != KeptKind::Line) {
                continue;
            }
            if (isBlankLine(u_->textOf(*t))) {
                ++heldBlanks_;
            } else {
                ownLine(u_->textOf(*t));
            }
        }
    }
    void flushBlanks() {
        for (; heldBlanks_ > 0; --heldBlanks_) {
            line_.append(break_);
        }
    }

    Out& out_;
    const ValueLists& lists_;
    std::string_view break_ = kCrlf;
    bool pieceOnly_ = false;
    BlockBuffer line_; // the block being gathered: the lines are appended to it
    std::size_t lineStart_ = 0;
    std::size_t keySize_ = 0;
    std::size_t paddedSize_ = 0;
    std::size_t values_ = 0;
    std::size_t heldBlanks_ = 0;
    const UnitRecord* u_ = nullptr; // the unit being written
    const KeptText* next_ = nullptr;
    const KeptText* end_ = nullptr;
    std::vector<KeptText> sorted_;
};

// The store's header: ten lines, each ended by `lineBreak`.
template <class Out> void writeHeader(Out& out, std::string_view lineBreak) {
    auto line = [&out, lineBreak](std::string_view text) {
        out.write(text);
        out.write(lineBreak);
    };
    line(";");
    line("; RTW Unit Details Ostrel Unit Editor - generated unit descriptions");
    line(";");
    line("");
    out.write("; Visit ");
    out.write(kHelpPageAddress);
    line(" for help & support with this tool.");
    line("");
    line("; Use of this tool & generated data file is purely at the risk of the");
    line("; tool operator, and no guarentee is given against loss or curruption");
    line("; of data here in.");
    line("");
}

template <class Out> void writeFile(Out& out, const UnitData& data) {
    writeHeader(out, kCrlf);
    for (const std::string& line : data.headLines) {
        out.write(line);
        out.write(kCrlf);
    }
    BlockWriter<Out> blocks(out, data.lists);
    for (const UnitRecord& unit : data.units) {
        blocks.write(unit);
    }
    blocks.flush();
    for (const std::string& line : data.tailLines) {
        out.write(line);
        out.write(kCrlf);
    }
}

// One line of a unit block as the file holds it: its bytes, its break, and what it is.
struct BlockLine {
    std::string_view text;
    std::string_view lineBreak;
    UnitPiece piece = UnitPiece::End; // End: a line the record does not hold
    bool isKey = false;               // a line whose key the record holds
};

// Cuts a unit block into its lines as the reader does: CR LF, CR or LF ends a line.
void blockLines(std::string_view block, std::vector<BlockLine>& lines) {
    lines.clear();
    std::size_t at = 0;
    while (at < block.size()) {
        std::size_t end = block.find_first_of("\r\n", at);
        BlockLine line;
        if (end == std::string_view::npos) {
            line.text = block.substr(at);
            at = block.size();
        } else {
            line.text = block.substr(at, end - at);
            const std::size_t breakSize =
                block[end] == '\r' && end + 1 < block.size() && block[end + 1] == '\n' ? 2 : 1;
            line.lineBreak = block.substr(end, breakSize);
            at = end + breakSize;
        }
        lines.push_back(line);
    }
}

// Writes the lines of one part of an edited unit block (its own lines, or those of its rebalanced block):
// every line whose piece holds the values it was read with as it stands; the line(s) of a piece whose
// values changed once, in the writer's layout, where its first line stood; a piece that had no line and
// now writes one after the last line of the pieces before it (or after the part's last line with a key).
template <class Out>
void writePart(Out& out, const std::vector<BlockLine>& lines, std::size_t from, std::size_t to,
               const UnitRecord& asRead, const UnitRecord& now, BlockWriter<StringOut>& layout,
               std::string_view defaultBreak) {
    std::array<bool, kUnitPieceCount> changed{};
    std::array<bool, kUnitPieceCount> present{};
    bool anyChanged = false;
    for (int p = 0; p < kUnitPieceCount; ++p) {
        changed[static_cast<std::size_t>(p)] = !samePiece(asRead, now, static_cast<UnitPiece>(p));
        anyChanged = anyChanged || changed[static_cast<std::size_t>(p)];
    }
    std::size_t lastKey = to;
    for (std::size_t i = from; i < to; ++i) {
        if (lines[i].isKey) {
            present[static_cast<std::size_t>(lines[i].piece)] = true;
            lastKey = i;
        }
    }
    if (!anyChanged) {
        for (std::size_t i = from; i < to; ++i) {
            out.write(lines[i].text);
            out.write(lines[i].lineBreak);
        }
        return;
    }
    std::array<bool, kUnitPieceCount> done{};
    std::string_view lastBreak = defaultBreak;
    // The changed pieces without a line of their own, up to (not including) `before`.
    bool unbroken = false; // the last line written has no break: the file ends with it
    auto insertMissing = [&](int before) {
        for (int p = 0; p < before; ++p) {
            const auto i = static_cast<std::size_t>(p);
            if (changed[i] && !present[i] && !done[i]) {
                done[i] = true;
                if (unbroken) {
                    out.write(lastBreak);
                    unbroken = false;
                }
                out.write(layout.pieceText(now, static_cast<UnitPiece>(p), lastBreak));
            }
        }
    };
    for (std::size_t i = from; i < to; ++i) {
        const BlockLine& line = lines[i];
        if (i > from && !lines[i - 1].lineBreak.empty()) {
            lastBreak = lines[i - 1].lineBreak; // a line put in takes the break of the line before it
        }
        if (line.isKey) {
            const auto p = static_cast<std::size_t>(line.piece);
            insertMissing(static_cast<int>(line.piece));
            if (changed[p]) {
                if (!done[p]) {
                    done[p] = true;
                    std::string_view text = layout.pieceText(
                        now, line.piece, line.lineBreak.empty() ? defaultBreak : line.lineBreak);
                    if (line.lineBreak.empty() && text.size() >= defaultBreak.size()) {
                        text.remove_suffix(defaultBreak.size()); // the file's last line had no break
                    }
                    out.write(text);
                }
            } else {
                out.write(line.text);
                out.write(line.lineBreak);
            }
        } else {
            out.write(line.text);
            out.write(line.lineBreak);
        }
        if (i == lastKey) {
            if (!line.lineBreak.empty()) {
                lastBreak = line.lineBreak;
            }
            unbroken = line.lineBreak.empty();
            insertMissing(kUnitPieceCount);
            unbroken = false;
        }
    }
    if (lastKey == to) {
        insertMissing(kUnitPieceCount);
    }
}

// The diff-minimal store: writes the store's header and then the file as read, where every unit whose
// values are those it was read with is its bytes as read, and an edited unit keeps every line but those of
// the pieces that were edited. The source's bytes come in pieces, in file order.
template <class Out> class MinimalWriter {
public:
    MinimalWriter(Out& out, const UnitData& data, bool asRead = false)
        : out_(out), data_(data), layoutOut_{layoutText_}, layout_(layoutOut_, data.lists) {
        const UnitSource& source = data.source;
        segments_.push_back(Segment{source.contentStart, std::max(source.contentStart, source.headEnd), -1});
        for (std::int32_t i = 0; i < data.units.size(); ++i) {
            const UnitSpan& span = source.spans[static_cast<std::size_t>(i)];
            segments_.push_back(Segment{span.start, span.end, i});
        }
        segments_.push_back(Segment{source.tailStart, source.size, -1});
        edited_.resize(static_cast<std::size_t>(data.units.size()));
        for (std::int32_t i = 0; i < data.units.size(); ++i) {
            edited_[static_cast<std::size_t>(i)] =
                !asRead && unitDigest(data.units.at(i)) != source.spans[static_cast<std::size_t>(i)].digest;
        }
        writeHeader(out_, source.lineBreak);
    }

    void feed(std::string_view piece) {
        std::uint64_t pieceStart = position_;
        position_ += piece.size();
        while (segment_ < segments_.size()) {
            const Segment& s = segments_[segment_];
            const std::uint64_t from = std::max(s.start, pieceStart);
            const std::uint64_t to = std::min(s.end, position_);
            if (from < to) {
                const std::string_view bytes = piece.substr(static_cast<std::size_t>(from - pieceStart),
                                                            static_cast<std::size_t>(to - from));
                if (s.unit >= 0 && edited_[static_cast<std::size_t>(s.unit)]) {
                    block_ += bytes;
                } else {
                    out_.write(bytes);
                }
            }
            if (s.end > position_) {
                return; // the segment goes on in the next piece
            }
            if (s.unit >= 0 && edited_[static_cast<std::size_t>(s.unit)]) {
                writeEdited(s.unit);
                block_.clear();
            }
            ++segment_;
        }
    }

    std::uint64_t bytesSeen() const { return position_; }

private:
    struct Segment {
        std::uint64_t start;
        std::uint64_t end;
        std::int32_t unit; // -1: the lines before the first unit or after the last
    };

    void writeEdited(std::int32_t index) {
        if (!lists_) {
            lists_ = std::make_unique<ValueLists>(data_.lists);
        }
        const UnitRecord asRead = readUnitBlock(block_, *lists_);
        const UnitRecord& now = data_.units.at(index);
        blockLines(block_, lines_);
        std::size_t rebalance = lines_.size();
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            BlockLine& line = lines_[i];
            const std::string_view key = lineKey(line.text);
            if (key.empty()) {
                continue;
            }
            if (key == "rebalance_statblock" && rebalance == lines_.size()) {
                rebalance = i;
                continue;
            }
            line.piece = key == "type" ? UnitPiece::type : pieceOfKey(key);
            line.isKey = line.piece != UnitPiece::End;
        }
        const std::string_view defaultBreak = data_.source.lineBreak;
        writePart(out_, lines_, 0, rebalance, asRead, now, layout_, defaultBreak);
        if (rebalance == lines_.size()) {
            return;
        }
        out_.write(lines_[rebalance].text);
        out_.write(lines_[rebalance].lineBreak);
        const UnitRecord* readBlock = asRead.rebalancedBlock();
        const UnitRecord* nowBlock = now.rebalancedBlock();
        if (readBlock != nullptr && nowBlock != nullptr) {
            for (std::size_t i = rebalance + 1; i < lines_.size(); ++i) {
                lines_[i].isKey = lines_[i].isKey && lines_[i].piece != UnitPiece::type;
            }
            writePart(out_, lines_, rebalance + 1, lines_.size(), *readBlock, *nowBlock, layout_,
                      defaultBreak);
        } else {
            for (std::size_t i = rebalance + 1; i < lines_.size(); ++i) {
                out_.write(lines_[i].text);
                out_.write(lines_[i].lineBreak);
            }
        }
    }

    Out& out_;
    const UnitData& data_;
    std::string layoutText_;
    StringOut layoutOut_;
    BlockWriter<StringOut> layout_;
    std::vector<Segment> segments_;
    std::vector<bool> edited_;
    std::size_t segment_ = 0;
    std::uint64_t position_ = 0;
    std::string block_;
    std::vector<BlockLine> lines_;
    std::unique_ptr<ValueLists> lists_;
};

// Whether the data can be written diff-minimal: it was read from a file or text whose blocks it knows.
bool hasSource(const UnitData& data) {
    return data.source.present && data.source.spans.size() == static_cast<std::size_t>(data.units.size());
}

} // namespace

std::string formatFloat(float value) {
    char buffer[32];
    return std::string(floatText(value, buffer));
}

std::string outputPath(const std::string& readPath) {
    return readPath + ".OSTREL";
}

std::string unitFileText(const UnitData& data) {
    std::string text;
    // A block of the record's own lines takes some 800 bytes, besides the texts it keeps.
    std::size_t size = 1024;
    for (const UnitRecord& unit : data.units) {
        size += 900 + unit.keptBytes.size();
    }
    text.reserve(size);
    StringOut out{text};
    writeFile(out, data);
    return text;
}

std::string storedUnitText(const UnitData& data) {
    if (!hasSource(data)) {
        return unitFileText(data);
    }
    std::string text;
    text.reserve(data.source.size + 1024);
    StringOut out{text};
    MinimalWriter<StringOut> writer(out, data);
    if (data.source.path.empty()) {
        writer.feed(data.source.text);
    } else {
        const kit::files::StreamResult read = kit::files::readFileInPieces(
            data.source.path, 1 << 17, [&writer](std::string_view piece) { writer.feed(piece); });
        if (!read.ok || writer.bytesSeen() != data.source.size) {
            return {};
        }
    }
    return text;
}

namespace {

// The bytes written, counted and hashed, nowhere kept.
struct HashOnly {
    XXH3_state_t* state;
    std::uint64_t size = 0;
    void write(std::string_view bytes) {
        XXH3_64bits_update(state, bytes.data(), bytes.size());
        size += bytes.size();
    }
};

struct Fingerprint {
    std::uint64_t hash = 0;
    std::uint64_t size = 0;
    bool operator==(const Fingerprint&) const = default;
};

// What the store would write (`asRead`: without the edits), hashed; empty when the file read cannot be read
// again as it was.
std::optional<Fingerprint> storeFingerprint(const UnitData& data, bool asRead) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    HashOnly out{state};
    bool ok = true;
    if (!hasSource(data)) {
        if (asRead) {
            ok = false;
        } else {
            writeFile(out, data);
        }
    } else {
        MinimalWriter<HashOnly> writer(out, data, asRead);
        if (data.source.path.empty()) {
            writer.feed(data.source.text);
        } else {
            const std::optional<UnitSource::Identity> now = fileIdentity(data.source.path);
            ok = now && *now == data.source.identity &&
                 kit::files::readFileInPieces(data.source.path, 1 << 17, [&writer](std::string_view piece) {
                     writer.feed(piece);
                 }).ok;
        }
        ok = ok && writer.bytesSeen() == data.source.size;
    }
    const Fingerprint print{XXH3_64bits_digest(state), out.size};
    XXH3_freeState(state);
    if (!ok) {
        return std::nullopt;
    }
    return print;
}

std::optional<Fingerprint> fileFingerprint(const std::string& path, std::string& error) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    HashOnly out{state};
    const kit::files::StreamResult read =
        kit::files::readFileInPieces(path, 1 << 17, [&out](std::string_view piece) { out.write(piece); });
    const Fingerprint print{XXH3_64bits_digest(state), out.size};
    XXH3_freeState(state);
    if (!read.ok) {
        error = read.error;
        return std::nullopt;
    }
    return print;
}

} // namespace

OutputCheck checkOutput(const std::string& readPath, const UnitData& data, std::uint64_t lastWrittenHash) {
    OutputCheck check;
    const std::string path = outputPath(readPath);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        check.state = OutputState::Absent;
        return check;
    }
    const std::optional<Fingerprint> existing = fileFingerprint(path, check.error);
    if (!existing) {
        check.state = OutputState::Unreadable;
        return check;
    }
    if (lastWrittenHash != 0 && existing->hash == lastWrittenHash) {
        check.state = OutputState::WrittenThisRun;
        return check;
    }
    if (storeFingerprint(data, true) == existing) {
        check.state = OutputState::AsRead;
        return check;
    }
    if (storeFingerprint(data, false) == existing) {
        check.state = OutputState::SameAsStore;
        return check;
    }
    check.state = OutputState::Differs;
    return check;
}

WriteResult backupOutput(const std::string& readPath) {
    WriteResult result;
    const std::string from = outputPath(readPath);
    result.path = from + ".bak";
    const kit::files::ReadResult read = kit::files::readWholeFile(from);
    if (!read.ok) {
        result.error = read.error;
        return result;
    }
    const kit::files::WriteResult written = kit::files::replaceFile(result.path, read.bytes);
    result.ok = written.ok;
    result.error = written.error;
    return result;
}

std::string sourceChangedMessage(const std::string& path) {
    return "cannot store: " + path + " has changed since it was read; read it again";
}

WriteResult writeUnitFile(const std::string& readPath, const UnitData& data, StoreLayout layout) {
    WriteResult result;
    result.path = outputPath(readPath);
    const bool minimal = layout == StoreLayout::AsRead && hasSource(data);
    const bool fromFile = minimal && !data.source.path.empty();
    if (fromFile) {
        const std::optional<UnitSource::Identity> now = fileIdentity(data.source.path);
        if (!now || *now != data.source.identity) {
            result.error = sourceChangedMessage(data.source.path);
            result.problem = WriteProblem::SourceChanged;
            result.sourcePath = data.source.path;
            return result;
        }
    }
    std::string readError;
    std::uint64_t seen = 0;
    XXH3_state_t* hash = XXH3_createState();
    XXH3_64bits_reset(hash);
    struct HashOut {
        SinkOut out;
        XXH3_state_t* hash;
        void write(std::string_view bytes) {
            XXH3_64bits_update(hash, bytes.data(), bytes.size());
            out.write(bytes);
        }
    };
    const kit::files::WriteResult written =
        kit::files::replaceFileWith(result.path, [&](kit::files::OutputSink& sink) {
            HashOut out{SinkOut{sink}, hash};
            if (!minimal) {
                writeFile(out, data);
                return;
            }
            MinimalWriter<HashOut> writer(out, data);
            if (!fromFile) {
                writer.feed(data.source.text);
            } else {
                const kit::files::StreamResult read = kit::files::readFileInPieces(
                    data.source.path, 1 << 17, [&writer](std::string_view piece) { writer.feed(piece); });
                if (!read.ok) {
                    readError = read.error;
                }
            }
            seen = writer.bytesSeen();
        });
    result.contentHash = XXH3_64bits_digest(hash);
    XXH3_freeState(hash);
    result.ok = written.ok;
    result.error = written.error;
    result.problem = written.ok ? WriteProblem::None : WriteProblem::CannotWrite;
    if (result.ok && minimal && (!readError.empty() || seen != data.source.size)) {
        // The file read again was not the file that was read: what was written cannot be trusted.
        result.ok = false;
        result.error = readError.empty() ? sourceChangedMessage(data.source.path) : readError;
        result.problem = WriteProblem::SourceChanged;
        result.sourcePath = data.source.path;
    }
    return result;
}

} // namespace ostrel
