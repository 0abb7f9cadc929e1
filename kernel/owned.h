// What the kernel machine made in the kernel and whose adapters it took, kept in its state
// directory: the record of the last change that finished, and the intent of the one under way.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/kernel_ops.h"

namespace kernel {

// An adapter as it was before the machine first made it a bond's member.
struct MemberPrior {
    std::uint32_t mtu = 0;
    bool up = false;
    FeatureValues features;  // those the machine changed, as they were
    friend bool operator==(const MemberPrior&, const MemberPrior&) = default;
};

struct OwnedRecord {
    std::vector<std::string> links;              // bonds and VLAN links the machine made
    std::map<std::string, MemberPrior> members;  // adapters it enslaved
    std::map<std::string, Mac> staticMacs;       // bonds whose address it set
    friend bool operator==(const OwnedRecord&, const OwnedRecord&) = default;
    bool Owns(const std::string& name) const;
    // Everything either record names.
    static OwnedRecord Union(const OwnedRecord& a, const OwnedRecord& b);
};

std::string OwnedToJson(const OwnedRecord& record);
// Throws std::runtime_error for a record that is not one.
OwnedRecord OwnedFromJson(const std::string& text);

// kernel-owned.json and kernel-intent.json, written atomically, under kernel.lock.
class OwnedStore {
public:
    // The folder is opened once (never through a link), and its files reached through it.
    explicit OwnedStore(std::string dir);
    class Lock {
    public:
        virtual ~Lock() = default;
    };
    // Blocks until this process is the one changing the kernel. Throws std::runtime_error.
    std::unique_ptr<Lock> LockKernel() const;
    OwnedRecord Load() const;
    void Save(const OwnedRecord& record) const;
    std::optional<OwnedRecord> LoadIntent() const;
    void SaveIntent(const OwnedRecord& intent) const;
    void ClearIntent() const;

private:
    std::optional<std::string> Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& text) const;
    int Dir() const;
    std::string dir_;
    std::shared_ptr<const int> dirFd_;  // shared by copies; -1 when the folder could not be opened
};

}  // namespace kernel
