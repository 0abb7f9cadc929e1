// The ethtool requests the kernel machine makes, over the SIOCETHTOOL ioctl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kernel {

struct LinkSettings {
    std::optional<std::uint32_t> speedMbps;  // none: the driver does not know
    std::optional<bool> fullDuplex;
};

// Nothing when the driver answers no link settings at all.
std::optional<LinkSettings> ReadLinkSettings(const std::string& interfaceName);

}  // namespace kernel
