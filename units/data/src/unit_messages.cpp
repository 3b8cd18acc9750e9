/*
 * Turns the outcome of reading a unit file, storing it, or looking at the output file into text
 * for the user, in Chinese when that language is chosen and in English otherwise. The functions
 * only format: the counts, reasons and error texts come from the result structures, which are left
 * unchanged. Errors give one text, the read report gives a list of lines, and an output state that
 * needs no message gives an empty text.
 */
#include "ostrel/unit_messages.h"

namespace ostrel {

namespace {

bool chinese(Language language) {
    return language == Language::Chinese;
}

std::string reasonText(NotKeptReason reason, Language language) {
    switch (reason) {
    case NotKeptReason::Replaced:
        return chinese(language) ? "被后面同名的行取代" : "replaced by a later line";
    case NotKeptReason::Value:
        return chinese(language) ? "数值无法按原样保存" : "a value the field cannot hold as written";
    case NotKeptReason::NotWritten:
        return chinese(language) ? "存储时不写出的数值" : "a value the store does not write";
    }
    // Reached only by a value outside the listed reasons; the brackets in the report would then
    // hold no reason.
    return {};
}

} // namespace

std::string readErrorText(const ReadResult& result, const std::string& path, Language language) {
    const bool zh = chinese(language);
    switch (result.problem) {
    case ReadProblem::Utf16:
        return zh ? "无法读取 " + path + ": 这是 UTF-16 文本, 游戏的兵种文件是 8 位文本 (请另存为 ANSI)"
                  : "cannot read " + path +
                        ": it is UTF-16 text; the game reads its unit file as 8-bit text "
                        "(save it as ANSI)";
    case ReadProblem::Binary:
        return zh ? "无法读取 " + path + ": 文件含有 NUL 字节, 不是兵种文件"
                  : "cannot read " + path + ": it holds NUL bytes, so it is no unit data file";
    case ReadProblem::Changed:
        return zh ? "无法读取 " + path + ": 读取时文件被改动了"
                  : "cannot read " + path + ": the file changed while it was read";
    // These have no wording of their own here and use the error text carried by the result: as it
    // stands in English, in brackets after the path in Chinese.
    case ReadProblem::CannotRead:
    case ReadProblem::None:
        break;
    }
    return zh ? "无法读取 " + path + " (" + result.error + ")" : result.error;
}

std::vector<std::string> readReportLines(const ReadResult& result, Language language) {
    const bool zh = chinese(language);
    // Stays empty when both counts below are zero, so an empty list means there is nothing to
    // report.
    std::vector<std::string> lines;
    if (result.notKeptLines() > 0) {
        lines.push_back(zh ? std::to_string(result.notKeptLines()) + " 行未按原样保留:"
                           : std::to_string(result.notKeptLines()) + " lines not kept as read:");
        // An entry stands for one key with one reason. The same line can count in two entries, for
        // example when it held a value that did not fit and was later replaced, so the entries
        // need not add up to the number of distinct lines.
        for (const NotKeptKey& entry : result.notKept) {
            lines.push_back(zh ? "  " + entry.key + ": " + std::to_string(entry.lines) + " 行 (" +
                                     reasonText(entry.reason, language) + "; 第一处在第 " +
                                     std::to_string(entry.firstLine) + " 行)"
                               : "  " + entry.key + ": " + std::to_string(entry.lines) + " (" +
                                     reasonText(entry.reason, language) + "; first on line " +
                                     std::to_string(entry.firstLine) + ")");
        }
        // The reader counts every pair of key and reason but lists them only up to a limit. If 12
        // were counted and 10 listed, this would report 2 more; a key with two reasons counts
        // twice.
        const auto more = result.notKeptKeys - static_cast<std::int32_t>(result.notKept.size());
        if (more > 0) {
            lines.push_back(zh ? "  另有 " + std::to_string(more) + " 个键"
                               : "  and " + std::to_string(more) + " more keys");
        }
    }
    if (result.missingCount > 0) {
        lines.push_back(zh ? std::to_string(result.missingCount) + " 处缺少的行或数值 (按原样写出, 不会补上):"
                           : std::to_string(result.missingCount) +
                                 " lines or values missing (written as read, nothing made up):");
        for (const MissingPart& part : result.missing) {
            // A negative count marks a line that is missing altogether, and the line number is
            // then that of the unit's `type` line. Zero is different: the line is there but has no
            // values. A `soldier` line with two values gives "soldier has 2 of its 4 values", with
            // its own line number.
            if (part.values < 0) {
                lines.push_back(zh ? "  " + part.unit + ": 没有 " + part.key + " 行 (兵种在第 " +
                                         std::to_string(part.line) + " 行)"
                                   : "  " + part.unit + ": no " + part.key + " line (unit on line " +
                                         std::to_string(part.line) + ")");
            } else {
                lines.push_back(
                    zh ? "  " + part.unit + ": " + part.key + " 只有 " + std::to_string(part.values) +
                             " 个数值, 应有 " + std::to_string(part.expected) + " 个 (第 " +
                             std::to_string(part.line) + " 行)"
                       : "  " + part.unit + ": " + part.key + " has " + std::to_string(part.values) +
                             " of its " + std::to_string(part.expected) + " values (line " +
                             std::to_string(part.line) + ")");
            }
        }
        // The missing parts are listed up to a limit too, while missingCount goes on counting, so
        // the difference is what was left out.
        const auto more = result.missingCount - static_cast<std::int32_t>(result.missing.size());
        if (more > 0) {
            lines.push_back(zh ? "  另有 " + std::to_string(more) + " 处"
                               : "  and " + std::to_string(more) + " more");
        }
    }
    return lines;
}

std::string writeErrorText(const WriteResult& result, Language language) {
    const bool zh = chinese(language);
    // Only here does the Chinese text name the file that was read, because that is the one that
    // changed; other problems name the file being written. English uses the result's own error
    // text for both.
    if (result.problem == WriteProblem::SourceChanged) {
        return zh ? "无法存储: 读取后 " + result.sourcePath + " 被改动了, 请重新载入" : result.error;
    }
    return zh ? "无法写入 " + result.path + " (" + result.error + ")" : result.error;
}

std::string outputStateText(OutputState state, const std::string& readPath, Language language) {
    const bool zh = chinese(language);
    const std::string out = outputPath(readPath);
    switch (state) {
    case OutputState::Differs:
        return zh ? out + " 含有以前的修改 (不是 " + readPath + " 的原样存储)"
                  : out + " holds earlier work (it is not " + readPath + " as read)";
    case OutputState::Unreadable:
        return zh ? "无法读取 " + out : "cannot read " + out;
    // These states call for no message, so the empty text at the end is a normal answer and not a
    // failure.
    case OutputState::Absent:
    case OutputState::AsRead:
    case OutputState::SameAsStore:
    case OutputState::WrittenThisRun:
        break;
    }
    return {};
}

} // namespace ostrel
