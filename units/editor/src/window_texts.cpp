/*
 * Turns check results, engine errors and line counts into Chinese message texts, and hooks Qt's
 * own translation into the application, which is the only lasting change made here.
 */
#include "window_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ostrel {

QString validationText(const EditField& field, BoxReading::Result result) {
    // Tested before the kind, so a box with min 0 and max 32000 answers "abc" with its range
    // rather than the plain whole-number text.
    if (field.ranged || result == BoxReading::Result::OutOfRange) {
        return QStringLiteral("请输入 %1 到 %2 之间的整数。").arg(field.min).arg(field.max);
    }
    switch (field.kind) {
    case NumberKind::Whole:
        return QStringLiteral("请输入整数（可带正负号）。");
    case NumberKind::UnsignedWhole:
        return QStringLiteral("请输入不小于 0 的整数。");
    case NumberKind::Decimal:
        break;
    }
    return QStringLiteral("请输入数字（例如 1.5）。");
}

QString failureReason(const std::string& engineError) {
    static const struct {
        const char* system;
        const char* chinese;
    } reasons[] = {
        {"Permission denied", "没有权限"},
        {"No such file or directory", "文件或文件夹不存在"},
        {"Is a directory", "这是一个文件夹，不是文件"},
        {"Not a directory", "路径中有一项不是文件夹"},
        {"No space left on device", "磁盘空间不足"},
        {"Read-only file system", "文件系统是只读的"},
        {"Disk quota exceeded", "超出磁盘配额"},
        {"File name too long", "文件名太长"},
        {"Operation not permitted", "不允许此操作"},
        {"Input/output error", "输入/输出错误"},
        {"the file read cannot be read again as it was", "读入的文件在读入后被改动过，无法按原样写出"},
    };
    // The last ": " is taken because a path may hold one too: "cannot write a: b.txt: Permission
    // denied" still yields "Permission denied". Without a separator the whole text is the reason.
    const std::size_t colon = engineError.rfind(": ");
    const std::string reason = colon == std::string::npos ? engineError : engineError.substr(colon + 2);
    for (const auto& known : reasons) {
        if (reason == known.system) {
            return QString::fromUtf8(known.chinese);
        }
    }
    // The table matches whole strings only; other system wording is decoded in the locale's
    // encoding.
    return QString::fromLocal8Bit(reason.data(), static_cast<qsizetype>(reason.size()));
}

QString linesText(std::int32_t lines) {
    return QStringLiteral("%1 行").arg(lines);
}

bool installChineseQtTexts(QCoreApplication& app) {
    auto* texts = new QTranslator(&app);
    if (!texts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return false;
    }
    // Installing does not transfer ownership; the parent app keeps the translator alive.
    return QCoreApplication::installTranslator(texts);
}

} // namespace ostrel
