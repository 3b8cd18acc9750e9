#pragma once
// Progress reporting of the package operations (install, uninstall, build). The engine only sets a range
// and a position, and asks whether to stop; a window adapts this to its progress bar and Cancel, the
// command line ignores it.

namespace lantrix {

class Progress {
public:
    virtual ~Progress() = default;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setPosition(int position) = 0;
    // Asked before each change an operation makes: true when the user cancelled it. The operation then
    // stops and undoes what it did, as after a failure.
    virtual bool stopRequested() const { return false; }
};

} // namespace lantrix
