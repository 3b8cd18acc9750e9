/*
 * Replaces the values of one unit, or of its rebalanced block, and hands back copies from before
 * and after so that the step can be undone or redone. The record being changed keeps its own kept
 * texts throughout; only values move. The rest compares a unit with what was read: the digest in
 * its span tells whether it was edited, and the span's offsets find the bytes to read it again.
 * This relies on a unit's number also being its position in the span list.
 */
#include "ostrel/unit_edit.h"

#include "kit/files.h"
#include "unit_block.h"

#include <utility>

namespace ostrel {

namespace {

UnitRecord* target(UnitData& data, std::int32_t unit, bool rebalanced) {
    UnitRecord* record = data.units.find(unit);
    if (record == nullptr || !rebalanced) {
        return record;
    }
    return record->rebalancedBlock();
}

// The values of `values` (its rebalanced block's too, when it has one), the texts of `own`.
void putValues(UnitRecord& own, const UnitRecord& values) {
    UnitRecord next = values;
    // The entries of kept are offsets and sizes into keptBytes, so the two must come from the same
    // record or texts would be cut at the wrong places.
    next.kept = own.kept;
    next.keptBytes = own.keptBytes;
    next.linesRead = own.linesRead;
    // A block is replaced only when both sides have one, so an edit neither adds nor removes a
    // rebalanced block.
    if (own.rebalanced.empty() || values.rebalanced.empty()) {
        next.rebalanced = own.rebalanced;
    } else {
        UnitRecord block = *values.rebalancedBlock();
        block.kept = own.rebalancedBlock()->kept;
        block.keptBytes = own.rebalancedBlock()->keptBytes;
        block.linesRead = own.rebalancedBlock()->linesRead;
        next.rebalanced.set(std::move(block));
    }
    own = std::move(next);
}

} // namespace

std::optional<UnitEdit> editUnit(UnitData& data, std::int32_t unit, UnitRecord after, bool rebalanced) {
    UnitRecord* record = target(data, unit, rebalanced);
    if (record == nullptr) {
        return std::nullopt;
    }
    UnitEdit edit;
    edit.unit = unit;
    edit.rebalanced = rebalanced;
    edit.before = *record;
    putValues(*record, after);
    // Taken from the record, not from the argument, so it holds what putValues() stored, with the
    // record's own texts.
    edit.after = *record;
    return edit;
}

bool undoEdit(UnitData& data, const UnitEdit& edit) {
    UnitRecord* record = target(data, edit.unit, edit.rebalanced);
    if (record == nullptr) {
        return false;
    }
    // The present values are overwritten without a comparison, so several edits of one unit have
    // to be undone newest first.
    putValues(*record, edit.before);
    return true;
}

bool redoEdit(UnitData& data, const UnitEdit& edit) {
    UnitRecord* record = target(data, edit.unit, edit.rebalanced);
    if (record == nullptr) {
        return false;
    }
    putValues(*record, edit.after);
    return true;
}

UnitEdit inverse(const UnitEdit& edit) {
    UnitEdit back = edit;
    std::swap(back.before, back.after);
    return back;
}

bool unitEdited(const UnitData& data, std::int32_t unit) {
    const UnitRecord* record = data.units.find(unit);
    if (record == nullptr) {
        return false;
    }
    const std::size_t i = static_cast<std::size_t>(unit);
    if (!data.source.present || i >= data.source.spans.size()) {
        // With 3 spans, unit 3 has nothing to be compared with and counts as edited.
        return true;
    }
    return unitDigest(*record) != data.source.spans[i].digest;
}

std::optional<UnitRecord> unitAsRead(UnitData& data, std::int32_t unit) {
    const std::size_t i = static_cast<std::size_t>(unit);
    if (data.units.find(unit) == nullptr || !data.source.present || i >= data.source.spans.size()) {
        return std::nullopt;
    }
    const UnitSpan& span = data.source.spans[i];
    std::string block;
    if (data.source.path.empty()) {
        if (span.end > data.source.text.size()) {
            return std::nullopt;
        }
        block = data.source.text.substr(span.start, span.end - span.start);
    } else {
        const std::optional<UnitSource::Identity> now = fileIdentity(data.source.path);
        // The identity includes the file's times, so a file saved again is refused even when its
        // bytes are the same.
        if (!now || *now != data.source.identity) {
            return std::nullopt;
        }
        std::uint64_t at = 0;
        const kit::files::StreamResult read =
            kit::files::readFileInPieces(data.source.path, 1 << 17, [&](std::string_view piece) {
                // Cuts out the part of this piece that lies in the span. With pieces of 131072
                // bytes, a span from 131000 to 131200 takes 72 bytes from the first and 128 from
                // the second.
                const std::uint64_t from = std::max(at, span.start);
                const std::uint64_t to = std::min(at + piece.size(), span.end);
                if (from < to) {
                    block.append(piece.substr(from - at, to - from));
                }
                at += piece.size();
            });
        if (!read.ok || block.size() != span.end - span.start) {
            return std::nullopt;
        }
    }
    UnitRecord record = readUnitBlock(block, data.lists);
    if (unitDigest(record) != span.digest) {
        return std::nullopt; // not the unit that was read
    }
    return record;
}

} // namespace ostrel
