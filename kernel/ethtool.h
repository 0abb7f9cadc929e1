// The ethtool requests the kernel machine makes, over the SIOCETHTOOL ioctl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kernel/kernel_ops.h"

namespace kernel {

struct LinkSettings {
    std::optional<std::uint32_t> speedMbps;  // none: the driver does not know
    std::optional<bool> fullDuplex;
};

// Nothing when the driver answers no link settings at all.
std::optional<LinkSettings> ReadLinkSettings(const std::string& interfaceName);

// The features (ETHTOOL_GFEATURES by their ETH_SS_FEATURES names), and a change of some: 0 or errno.
int ReadFeatures(const std::string& interfaceName, Features& features);
int SetFeatures(const std::string& interfaceName, const FeatureValues& values);

}  // namespace kernel
