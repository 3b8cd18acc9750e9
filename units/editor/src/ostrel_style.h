#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

namespace ostrel {

// The program's version, named in the window title and the About box.
QString programVersion();

// The font the windows are laid out for: a CJK sans serif at 12 px, the size at which the window's dialog
// units (1.5 px across, 1.625 px down) leave room for its Chinese labels.
QFont dialogFont();

// The program's icon, drawn rather than loaded so the program needs no resource files.
QIcon programIcon();

} // namespace ostrel
