/*
 * Reads an interface's speed and duplex, and reads or switches its offload features, by handing
 * ethtool structs to the kernel through a single ioctl. A call opens its own short-lived socket,
 * fills in a command, and finds the answer in the same buffer. The feature calls first fetch the
 * kernel's list of names, because a name's index in that list is its bit number in the requests
 * that follow.
 */
#include "kernel/ethtool.h"

// Before the kernel's headers, which then leave out what glibc declares.
#include <net/if.h>

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kernel {

namespace {

// Owns the descriptor, hence no copies: two owners would close it twice. The socket only carries
// the ioctl and sends no packets. A failed open leaves fd_ negative, which shows up at the first
// Ask.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int AskError(const std::string& name, void* data) const { return Ask(name, data) ? 0 : errno; }
    bool Ask(const std::string& name, void* data) const {
        // The longest name taken is IFNAMSIZ - 1 characters. The copy below leaves out the
        // terminator and relies on the zeroed request to supply it.
        if (fd_ < 0 || name.size() >= IFNAMSIZ) return false;
        ifreq request{};
        std::memcpy(request.ifr_name, name.c_str(), name.size());
        request.ifr_data = static_cast<char*>(data);
        // SFEATURES answers a positive mask when it did less than it was asked.
        return ::ioctl(fd_, SIOCETHTOOL, &request) >= 0;
    }

private:
    int fd_;
};

// An unknown speed (0 or SPEED_UNKNOWN, which is -1 and so needs the unsigned cast) leaves
// speedMbps unset. A duplex that is neither full nor half leaves fullDuplex unset.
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
    // Three masks follow the header, each of at most 127 32-bit words, the most a signed 8-bit
    // count can hold: 3 * 127 * 4 = 1524 bytes. The alignas above is what lets the byte buffer be
    // used as the struct.
    auto* settings = reinterpret_cast<ethtool_link_settings*>(buffer);
    settings->cmd = ETHTOOL_GLINKSETTINGS;
    if (socket.Ask(interfaceName, buffer) && settings->link_mode_masks_nwords < 0) {
        // An answer of -4 means masks of 4 words. The buffer is wiped so that the second request
        // carries just the command and this count.
        std::int8_t words = static_cast<std::int8_t>(-settings->link_mode_masks_nwords);
        std::memset(buffer, 0, sizeof buffer);
        settings->cmd = ETHTOOL_GLINKSETTINGS;
        settings->link_mode_masks_nwords = words;
        if (socket.Ask(interfaceName, buffer) && settings->link_mode_masks_nwords > 0)
            return From(settings->speed, settings->duplex);
    }
    // The older request, for drivers or kernels that gave no usable answer above. It holds the
    // speed in two 16-bit halves, which ethtool_cmd_speed joins.
    ethtool_cmd legacy{};
    legacy.cmd = ETHTOOL_GSET;
    if (socket.Ask(interfaceName, &legacy)) return From(ethtool_cmd_speed(&legacy), legacy.duplex);
    return std::nullopt;
}

namespace {

// The feature names, in the kernel's bit order.
int FeatureNames(const Socket& socket, const std::string& name, std::vector<std::string>& names) {
    // The answer holds one 32-bit count per string set asked for; one set is asked, so one count
    // fits behind the header.
    std::vector<std::uint8_t> info(sizeof(ethtool_sset_info) + sizeof(std::uint32_t));
    auto* sset = reinterpret_cast<ethtool_sset_info*>(info.data());
    sset->cmd = ETHTOOL_GSSET_INFO;
    sset->sset_mask = 1ull << ETH_SS_FEATURES;
    if (int e = socket.AskError(name, info.data())) return e;
    // The kernel clears the bit of a set it does not have, and data[0] then holds no count.
    if (!(sset->sset_mask & (1ull << ETH_SS_FEATURES))) return EOPNOTSUPP;
    std::uint32_t count = sset->data[0];
    // The limit also bounds the next allocation: 1024 names of 32 bytes are 32 KiB.
    if (count == 0 || count > 1024) return EOPNOTSUPP;
    std::vector<std::uint8_t> strings(sizeof(ethtool_gstrings) + count * ETH_GSTRING_LEN);
    auto* g = reinterpret_cast<ethtool_gstrings*>(strings.data());
    g->cmd = ETHTOOL_GSTRINGS;
    g->string_set = ETH_SS_FEATURES;
    g->len = count;
    if (int e = socket.AskError(name, strings.data())) return e;
    names.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* text = reinterpret_cast<const char*>(g->data + i * ETH_GSTRING_LEN);
        // A name may fill its whole slot without a terminator, hence strnlen. Empty names are
        // kept, since dropping one would shift the bit number of those after it.
        names.emplace_back(text, strnlen(text, ETH_GSTRING_LEN));
    }
    return 0;
}

}  // namespace

// The map is emptied first, so after an error it holds nothing from an earlier read.
int ReadFeatures(const std::string& interfaceName, Features& features) {
    features.clear();
    Socket socket;
    std::vector<std::string> names;
    if (int e = FeatureNames(socket, interfaceName, names)) return e;
    // Rounds up to whole 32-bit blocks: 64 names take 2 blocks, 65 take 3.
    std::uint32_t blocks = static_cast<std::uint32_t>((names.size() + 31) / 32);
    std::vector<std::uint8_t> buffer(sizeof(ethtool_gfeatures) + blocks * sizeof(ethtool_get_features_block));
    auto* get = reinterpret_cast<ethtool_gfeatures*>(buffer.data());
    get->cmd = ETHTOOL_GFEATURES;
    get->size = blocks;
    if (int e = socket.AskError(interfaceName, buffer.data())) return e;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ethtool_get_features_block& b = get->features[i / 32];
        // Feature 37 is bit 5 of block 1.
        std::uint32_t bit = 1u << (i % 32);
        if (names[i].empty()) continue;
        features[names[i]] = {(b.active & bit) != 0, (b.available & bit) != 0 && !(b.never_changed & bit)};
    }
    return 0;
}

// One unknown name refuses the whole request before the kernel is asked, so nothing is switched.
int SetFeatures(const std::string& interfaceName, const FeatureValues& values) {
    Socket socket;
    std::vector<std::string> names;
    if (int e = FeatureNames(socket, interfaceName, names)) return e;
    std::uint32_t blocks = static_cast<std::uint32_t>((names.size() + 31) / 32);
    std::vector<std::uint8_t> buffer(sizeof(ethtool_sfeatures) + blocks * sizeof(ethtool_set_features_block));
    auto* set = reinterpret_cast<ethtool_sfeatures*>(buffer.data());
    set->cmd = ETHTOOL_SFEATURES;
    set->size = blocks;
    for (auto& [feature, on] : values) {
        auto it = std::find(names.begin(), names.end(), feature);
        if (it == names.end()) return EOPNOTSUPP;
        std::size_t i = static_cast<std::size_t>(it - names.begin());
        // `valid` marks the features to touch, `requested` their new value. Switching feature 37
        // off sets bit 5 of block 1 in `valid` alone; features not named in `values` have neither
        // bit.
        set->features[i / 32].valid |= 1u << (i % 32);
        if (on) set->features[i / 32].requested |= 1u << (i % 32);
    }
    // A positive answer means the kernel changed other features too, or not all it was asked:
    // what counts is that the request was taken.
    if (int e = socket.AskError(interfaceName, buffer.data())) return e;
    return 0;
}

}  // namespace kernel
