#include "kernel/ethtool.h"

// Before the kernel's headers, which then leave out what glibc declares.
#include <net/if.h>

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kernel {

namespace {

class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    bool Ask(const std::string& name, void* data) const {
        if (fd_ < 0 || name.size() >= IFNAMSIZ) return false;
        ifreq request{};
        std::memcpy(request.ifr_name, name.c_str(), name.size());
        request.ifr_data = static_cast<char*>(data);
        return ::ioctl(fd_, SIOCETHTOOL, &request) == 0;
    }

private:
    int fd_;
};

LinkSettings From(std::uint32_t speed, std::uint8_t duplex) {
    LinkSettings s;
    if (speed != 0 && speed != static_cast<std::uint32_t>(SPEED_UNKNOWN)) s.speedMbps = speed;
    if (duplex == DUPLEX_FULL) s.fullDuplex = true;
    if (duplex == DUPLEX_HALF) s.fullDuplex = false;
    return s;
}

}  // namespace

std::optional<LinkSettings> ReadLinkSettings(const std::string& interfaceName) {
    Socket socket;
    // The link-mode masks' size is asked first: the kernel answers it negated.
    alignas(ethtool_link_settings) std::uint8_t buffer[sizeof(ethtool_link_settings) + 3 * 127 * 4] = {};
    auto* settings = reinterpret_cast<ethtool_link_settings*>(buffer);
    settings->cmd = ETHTOOL_GLINKSETTINGS;
    if (socket.Ask(interfaceName, buffer) && settings->link_mode_masks_nwords < 0) {
        std::int8_t words = static_cast<std::int8_t>(-settings->link_mode_masks_nwords);
        std::memset(buffer, 0, sizeof buffer);
        settings->cmd = ETHTOOL_GLINKSETTINGS;
        settings->link_mode_masks_nwords = words;
        if (socket.Ask(interfaceName, buffer) && settings->link_mode_masks_nwords > 0)
            return From(settings->speed, settings->duplex);
    }
    ethtool_cmd legacy{};
    legacy.cmd = ETHTOOL_GSET;
    if (socket.Ask(interfaceName, &legacy)) return From(ethtool_cmd_speed(&legacy), legacy.duplex);
    return std::nullopt;
}

}  // namespace kernel
