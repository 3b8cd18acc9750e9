#pragma once

#include <QIcon>

namespace lantrix {

// The program's icon (a bronze shield with an L on a crimson tile), from the program's resources.
QIcon programIcon();

} // namespace lantrix
