#pragma once

#include "ostrel/unit_fields.h"

#include <QString>

#include <string>

class QCoreApplication;

namespace ostrel {

// The texts of the unit editor's messages that depend on a value: every one is Simplified Chinese, as are
// the window's labels.

// What an edit box that failed its check asks for. A ranged box names its range (also when its text is no
// number at all), an unsigned box says that 0 is allowed.
QString validationText(const EditField& field, BoxReading::Result result);

// The reason of an engine's failure ("cannot write PATH: Permission denied") in Chinese, without the path,
// which the message names itself. A reason the table does not know is given as the system words it.
QString failureReason(const std::string& engineError);

// "1 行", "12 行".
QString linesText(std::int32_t lines);

// Loads Qt's own Simplified Chinese texts (the buttons of message boxes, the file dialogs) when they are
// installed. Returns whether they were.
bool installChineseQtTexts(QCoreApplication& app);

} // namespace ostrel
