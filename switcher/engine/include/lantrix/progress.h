#pragma once
// Progress reporting of the package operations (install, uninstall, build). The engine only sets a range
// and a position; a window adapts this to its progress bar, the command line ignores it.

namespace lantrix {

class Progress {
public:
    virtual ~Progress() = default;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setPosition(int position) = 0;
};

} // namespace lantrix
