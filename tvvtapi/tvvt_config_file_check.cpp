/*
 * Reads a saved configuration and decides whether its teams may be used. The checks go from the
 * outside in: kind and size of the file, signature, digest, counts, then each team, and the first
 * failure ends them. The order matters, because the team checks index arrays by counts that were
 * bounded just before. Alongside the result code, a fault value carries the closer reason, which
 * the public functions hand over when given a pointer for it. An image already in memory is
 * checked without a file or a temporary copy.
 */
#include <cstring>

#include "platform/crypto.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "tvvtapi/config_file_check.h"
#include "tvvtapi/config_temp_copy.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/team_params.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// Reads the file into the image. 50034 when it cannot be read, 50035 when it is shorter than an
// image; a longer file is read only that far.
ResultCode ReadImage(const char16_t* path, ConfigFileImage& image, ConfigFileFault& fault, bool& extra) {
    // A folder, device node, FIFO or socket is refused by looking at it: opening a FIFO would wait.
    win::DWORD attributes = win::GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set and would look like a folder, so it is excluded
    // here; such a path goes on to the open, whose failure is reported as Unreadable.
    if (attributes != win::INVALID_FILE_ATTRIBUTES &&
        (attributes & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE))) {
        fault = ConfigFileFault::NotAFile;
        return TVVT_E_FILE_OPERATION;
    }
    win::HANDLE file = win::CreateFileW(path, win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING,
                                        win::FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // The fault is set ahead of the steps it describes, so each early return up to the next
    // assignment already carries it.
    fault = ConfigFileFault::Unreadable;
    if (file == win::INVALID_HANDLE_VALUE) return TVVT_E_FILE_OPERATION;
    win::DWORD high = 0;
    win::DWORD size = win::GetFileSize(file, &high);
    win::DWORD read = 0;
    bool ok = win::ReadFile(file, &image, sizeof image, &read, nullptr);
    win::CloseHandle(file);
    if (!ok) return TVVT_E_FILE_OPERATION;
    fault = ConfigFileFault::Size;
    if (read != sizeof image || (high == 0 && size < sizeof image)) return TVVT_E_FILE_CORRUPTED;
    // An image followed by 10 more bytes is accepted with this flag set. A nonzero high word means
    // at least 4 GiB, whatever the low word says.
    extra = high != 0 || size > sizeof image;
    fault = ConfigFileFault::None;
    return TVVT_SUCCESS;
}

// Every count within what the records hold, so that nothing after reads past a record.
bool CountsFit(const TeamsList& teams) {
    if (teams.count > kMaxTeams) return false;
    for (std::uint32_t i = 0; i < teams.count; ++i) {
        const TeamRecord& team = teams.teams[i];
        if (team.memberCount > kMaxMembers || team.virtualCount > kMaxVirtuals ||
            team.properties.count > kMaxProperties)
            return false;
    }
    return true;
}

template <std::size_t N>
bool Terminated(const char16_t (&field)[N]) {
    return win::WideLengthBounded(field, N) < N;
}

// The values creation refuses, or would not keep as they stand.
bool SettingsValid(const TeamRecord& team) {
    if (team.type < kTeamFailsafe || team.type > kTeamSwitchIndependent) return false;
    if (team.lacpMode > kLacpPassive) return false;
    // Each type is held to its own settings: failback limits for failsafe teams, a distribution
    // limit for the 802.3ad and default cases, and exactly one member for a Vlan team.
    switch (team.type) {
        case kTeamFailsafe:
            return team.failbackType <= kFailbackAutoSelect && team.failbackDelay <= kMaxFailbackDelay;
        case kTeam8023adStatic:
        case kTeam8023adDynamic:
            return team.distributionType <= kDistributionMacBased;
        case kTeamVlan:
            return team.memberCount == 1;
        default:
            return team.distributionType >= kDistributionAutoSelect && team.distributionType <= kDistributionMacBased;
    }
}

// At most one VLAN may be untagged, and ids and names must each be unique within the team. Every
// entry is compared with those before it, which covers each pair once and only meets names already
// found terminated and not empty.
bool VlansValid(const TeamRecord& team) {
    bool untagged = false;
    for (std::uint32_t v = 0; v < team.virtualCount; ++v) {
        const VirtualRecord& vlan = team.virtuals[v];
        if (vlan.vlanId > kMaxVlanId || !Terminated(vlan.name) || vlan.name[0] == 0) return false;
        if (vlan.tagged != 1) {
            if (untagged) return false;
            untagged = true;
        }
        for (std::uint32_t w = 0; w < v; ++w)
            if (team.virtuals[w].vlanId == vlan.vlanId || FieldText(team.virtuals[w].name) == FieldText(vlan.name))
                return false;
    }
    return true;
}

ConfigFileFault CheckTeam(const TeamsList& teams, std::uint32_t t) {
    const TeamRecord& team = teams.teams[t];
    if (!SettingsValid(team)) return ConfigFileFault::TeamSettings;
    // A Vlan team is the library's own, named after its adapter (whose name may hold any
    // character): only the names of real teams must be valid.
    if (!Terminated(team.name)) return ConfigFileFault::TeamName;
    if (team.type == kTeamVlan ? team.name[0] == 0 : !tvvt_is_valid_name(team.name)) return ConfigFileFault::TeamName;
    for (std::uint32_t o = 0; o < t; ++o)
        if (FieldText(teams.teams[o].name) == FieldText(team.name)) return ConfigFileFault::DuplicateTeamName;
    if (team.memberCount == 0) return ConfigFileFault::NoMembers;
    for (std::uint32_t m = 0; m < team.memberCount; ++m) {
        const AdapterRecord& member = team.members[m];
        // Earlier members of this team and every member of the teams before it.
        for (std::uint32_t o = 0; o <= t; ++o) {
            const TeamRecord& other = teams.teams[o];
            // For member 2 of team 1 this covers all members of team 0, then members 0 and 1 of
            // team 1. Later teams make the comparison when their own turn comes.
            std::uint32_t upTo = o == t ? m : other.memberCount;
            for (std::uint32_t n = 0; n < upTo; ++n)
                if (other.members[n].id == member.id || SameAdapter(other.members[n], member))
                    return ConfigFileFault::AdapterTwice;
        }
    }
    if (team.hasStaticMac) {
        char16_t text[kMacTextUnits];
        // Creation takes the address as text, so the bytes go through the same formatting and the
        // parser decides whether the result is acceptable.
        FormatMacText(team.staticMac, text);
        std::uint8_t parsed[6];
        if (tvvt_parse_mac(text, parsed) != TVVT_SUCCESS) return ConfigFileFault::StaticMac;
    }
    if (team.hasPreferredPrimary) {
        bool member = false;
        for (std::uint32_t m = 0; m < team.memberCount && !member; ++m)
            member = SameAdapter(team.members[m], team.preferredPrimary);
        if (!member) return ConfigFileFault::PreferredPrimary;
    }
    if (!VlansValid(team)) return ConfigFileFault::Vlans;
    return ConfigFileFault::None;
}

// Checks the signature, the digest and the counts of an image read from a file.
// The digest text of the image as it is in memory.
bool DigestInMemory(const ConfigFileImage& image, char16_t (&digest)[kDigestTextUnits]) {
    // A zero handle marks what was never acquired: the chain below stops at the first failing
    // call, and the cleanup releases only nonzero handles, the hash before its provider.
    win::HCRYPTPROV provider = 0;
    win::HCRYPTHASH hash = 0;
    win::BYTE value[16];
    win::DWORD length = sizeof value;
    bool ok = win::CryptAcquireContextW(&provider, nullptr, nullptr, win::PROV_RSA_FULL, win::CRYPT_VERIFYCONTEXT) &&
              win::CryptCreateHash(provider, win::CALG_MD5, 0, 0, &hash) &&
              win::CryptHashData(hash, reinterpret_cast<const win::BYTE*>(&image), sizeof image, 0) &&
              win::CryptGetHashParam(hash, win::HP_HASHVAL, value, &length, 0) && length == sizeof value;
    if (hash != 0) win::CryptDestroyHash(hash);
    if (provider != 0) win::CryptReleaseContext(provider, 0);
    if (!ok) return false;
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // The high half goes first: a byte of 0x3a gives "3" and then "a". The 16 bytes fill units
        // 0 to 31, which leaves unit 32 for the terminator.
        digest[2 * i] = kHex[value[i] >> 4];
        digest[2 * i + 1] = kHex[value[i] & 0xF];
    }
    digest[32] = 0;
    return true;
}

// The digest covers the whole image with its own field zeroed, so the stored text is copied out
// before the field is cleared. The field stays zeroed afterwards: the caller gets the image back
// without its digest, and the same image cannot be verified a second time.
ResultCode VerifyImage(ConfigFileImage& image, ConfigFileFault& fault, bool throughTempCopy = true) {
    fault = ConfigFileFault::Signature;
    if (std::memcmp(image.signature, kConfigSignature, sizeof kConfigSignature) != 0) return TVVT_E_FILE_CORRUPTED;
    char16_t stored[kDigestTextUnits];
    std::memcpy(stored, image.digest, sizeof stored);
    bool terminated = win::WideLengthBounded(stored, kDigestTextUnits) < kDigestTextUnits;
    std::memset(image.digest, 0, sizeof image.digest);
    char16_t computed[kDigestTextUnits];
    ResultCode r = TVVT_SUCCESS;
    if (throughTempCopy) {
        r = DigestThroughTempCopy(image, u"ZVR", TVVT_E_ALLOC_FAILED, TVVT_E_RESTORE_CONFIG, computed);
    } else if (!DigestInMemory(image, computed)) {
        r = TVVT_E_RESTORE_CONFIG;
    }
    if (r != TVVT_SUCCESS) {
        fault = ConfigFileFault::DigestNotComputed;
        return r;
    }
    fault = ConfigFileFault::Digest;
    // The terminator test has to come first: building a view of the stored text searches for the
    // terminator and would run past the array without one.
    if (!terminated || std::u16string_view(stored) != std::u16string_view(computed)) return TVVT_E_FILE_CORRUPTED;
    return tvvt_check_config_teams(&image.teams, &fault);
}

}  // namespace

ResultCode tvvt_check_config_teams(const TeamsList* teams, ConfigFileFault* fault) {
    ConfigFileFault found = CountsFit(*teams) ? ConfigFileFault::None : ConfigFileFault::Counts;
    // No team is looked at unless the counts fit, since CheckTeam indexes members and VLANs by
    // them without a bound of its own. A list with no teams passes.
    for (std::uint32_t t = 0; found == ConfigFileFault::None && t < teams->count; ++t) found = CheckTeam(*teams, t);
    if (fault != nullptr) *fault = found;
    return found == ConfigFileFault::None ? TVVT_SUCCESS : TVVT_E_FILE_CORRUPTED;
}

ResultCode tvvt_check_config_image(ConfigFileImage* image, ConfigFileFault* fault) {
    ConfigFileFault found = ConfigFileFault::None;
    ResultCode r = VerifyImage(*image, found, false);
    if (fault != nullptr) *fault = found;
    return r;
}

ResultCode tvvt_read_config_file(const char16_t* path, ConfigFileImage* image, ConfigFileFault* fault,
                                 bool* extraBytes) {
    ConfigFileFault found = ConfigFileFault::None;
    bool extra = false;
    ResultCode r = ReadImage(path, *image, found, extra);
    // Stored whatever the outcome, so it can be true for a file whose image then fails
    // verification; ReadImage sets it only after a whole image was read.
    if (extraBytes != nullptr) *extraBytes = extra;
    if (r == TVVT_SUCCESS) r = VerifyImage(*image, found);
    if (fault != nullptr) *fault = found;
    return r;
}

}  // namespace tvvt
