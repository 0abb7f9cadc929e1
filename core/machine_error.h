// What the machine and its state store share below the machine itself: the error of an unusable
// state directory and the write lock's hold.
#pragma once

#include <stdexcept>

namespace core {

// The state directory cannot be used (the message says why and where).
class MachineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The network-configuration write lock, held while this object lives.
class WriteLockHold {
public:
    virtual ~WriteLockHold() = default;
};

}  // namespace core
