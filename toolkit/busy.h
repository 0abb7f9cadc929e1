// A busy flag held for a scope. The page owns the flag (`dwIsBusy`) and hands it to the trees and
// the commands as this interface, so that they never interleave when a message box pumps events.
#pragma once

namespace toolkit {

class BusyFlag {
public:
    virtual ~BusyFlag() = default;
    // Takes the flag when it is clear; false when someone holds it.
    virtual bool TryTake() = 0;
    // Clears the flag (and runs what waited for it).
    virtual void Release() = 0;
    virtual bool IsSet() const = 0;
};

// Takes the flag when it is clear and releases it at the end of the scope if it took it.
class BusyHold {
public:
    explicit BusyHold(BusyFlag& flag) : flag_(flag), acquired_(flag.TryTake()) {}
    ~BusyHold() {
        if (acquired_) flag_.Release();
    }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;
    bool Acquired() const { return acquired_; }

private:
    BusyFlag& flag_;
    bool acquired_;
};

}  // namespace toolkit
