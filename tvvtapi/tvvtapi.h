// The teaming library: every reading and changing of teams, adapters and VLANs.
// Every routine returns a ResultCode and never throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tvvtapi/adapter_kind.h"
#include "tvvtapi/custom_settings.h"
#include "tvvtapi/driver_device.h"
#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"
#include "tvvtapi/team_params.h"
#include "tvvtapi/teaming_context.h"

namespace win {
struct VS_FIXEDFILEINFO;
}

namespace tvvt {

// --- Results, memory, diagnostics and input checks ------------------------------------------

// The constant text of a code; "Unknown Error" outside 50000..50115.
const char16_t* tvvt_get_result_text(ResultCode code);

// A zero-filled block from the process heap; null (and `error` set to the last error) on failure.
void* tvvt_alloc(std::size_t size, std::uint32_t* error);
void tvvt_free(void* block);

// printf-style UTF-16 line to the debugger output, cut at 2,047 units.
void tvvt_debug_print(const char16_t* format, ...);

// Parses a MAC text ("00-0E-1E-AA-BB-CC", "000E1EAABBCC", ...) into 6 bytes, written only on success.
ResultCode tvvt_parse_mac(const char16_t* text, std::uint8_t mac[6]);

// True when a team or VLAN name has only letters, digits, spaces, '-' and '_' and at least one
// letter or digit.
bool tvvt_is_valid_name(const char16_t* name);

// --- Installation -----------------------------------------------------------------------------

// 50000 when the teaming protocol component is installed, 50043 otherwise.
ResultCode tvvt_is_teaming_installed();

// --- Versions ---------------------------------------------------------------------------------

// The fixed version information of a file; false when it has none or cannot be read.
bool tvvt_get_file_version(const char16_t* path, win::VS_FIXEDFILEINFO* info);
// The adapter driver "tvge.sys" is at least 1.0.1.0.
bool tvvt_driver_version_ok();

// --- Enumeration ----------------------------------------------------------------------------

// Both lists in one read-only context, with the CNA and partition words from the drivers.
ResultCode tvvt_get_teams_and_adapters(TeamsList* teams, AdaptersList* adapters);
// Every present adapter, teamed or not, in the teaming service's order.
ResultCode tvvt_get_all_adapters(AdaptersList* adapters);
// The teams list within an open context (the caller's zero-filled buffer).
ResultCode tvvt_fetch_teams(TeamingContext* context, TeamsList* teams);

// --- Property tables ------------------------------------------------------------------------

ResultCode tvvt_get_property_table(PropertyTable* table);
// Either argument may be null; a failed value query returns before the table is fetched.
ResultCode tvvt_get_team_properties(const TeamRecord* team, PropertyValues* values, PropertyTable* table);
ResultCode tvvt_get_adapter_properties(const AdapterRecord* adapter, PropertyValues* values);
ResultCode tvvt_set_team_properties(const TeamRecord* team, const PropertyValues* values);
// The first descriptor with that id; 50037 (and `out` untouched) when there is none.
ResultCode tvvt_find_property(std::uint32_t id, PropertyDescriptor* out);
// Rewrites the team's values with each descriptor's default, on the caller's context.
ResultCode tvvt_fill_default_properties(TeamingContext* context, TeamRecord* team);
// The display text of a value into a buffer of 30 units; 50037 (and an empty text) for ids without one.
ResultCode tvvt_property_value_text(std::int32_t id, std::uint32_t value, char16_t* text);

// --- Team creation and modification ----------------------------------------------------------

ResultCode tvvt_create_team(const TeamCreateParams* params);
// The creation worker, on a context that holds the write lock.
ResultCode tvvt_create_team_on_context(TeamingContext* context, const TeamCreateParams* params, GUID* made = nullptr);
ResultCode tvvt_modify_team(const TeamModifyParams* params);
// The link-aggregation and partition rules for a set of members.
ResultCode tvvt_check_cna_and_partitions(const AdapterRecord* const members[], std::uint32_t count,
                                         std::uint32_t teamType);
bool tvvt_team_has_adapter(const TeamRecord* team, const GUID* adapterId);
// Checks a team about to be created; may set its name, failback and distribution types.
ResultCode tvvt_validate_team(TeamingContext* context, TeamRecord* team);

// --- Membership, VLANs, reload and deletion -------------------------------------------------

ResultCode tvvt_add_adapter(const GUID* teamId, const GUID* adapterId);
ResultCode tvvt_remove_adapter(const GUID* teamId, const GUID* adapterId);
// targetKind 0: the target is a team; otherwise an adapter in no team (it gets a hidden Vlan team).
ResultCode tvvt_add_vlan(const GUID* targetId, std::uint32_t targetKind, std::uint32_t vlanId, const char16_t* name,
                         std::uint32_t untagged);
ResultCode tvvt_add_vlan_on_context(TeamingContext* context, const GUID* targetId, std::uint32_t targetKind,
                                    std::uint32_t vlanId, const char16_t* name, std::uint32_t untagged);
// tagged: 1 tagged, 0 untagged, anything else keeps the current state.
ResultCode tvvt_modify_vlan(const GUID* teamId, const GUID* virtualId, const char16_t* name, std::uint32_t tagged,
                            std::uint32_t vlanId);
ResultCode tvvt_modify_vlan_on_context(TeamingContext* context, const GUID* teamId, const GUID* virtualId,
                                       const char16_t* name, std::uint32_t tagged, std::uint32_t vlanId);
ResultCode tvvt_remove_virtual(const GUID* teamId, const GUID* virtualId);
ResultCode tvvt_reload_team(const GUID* teamId);
ResultCode tvvt_destroy_team(const GUID* teamIds, std::uint32_t count);
ResultCode tvvt_destroy_team_record(TeamingContext* context, TeamRecord* team);

// --- Configuration file ---------------------------------------------------------------------

// Saves every team to a read-only file; an existing file is replaced only by a complete one.
ResultCode tvvt_save_config(const char16_t* path);
// Replaces the configuration with the file's; every check on the file runs before anything is deleted.
ResultCode tvvt_restore_config(const char16_t* path);

}  // namespace tvvt
