// The structured live status of zvteam's `status --json`: link, speed, duplex, counters and address
// of adapters; the type, active members, LACP state and members' verdicts of teams. A value the
// driver did not answer is null.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tvvtapi/driver_records.h"
#include "views/member_status.h"

namespace zvcli {

// link, speedMbps, duplex, bytesSent, bytesReceived (each null when not answered); `withDuplex`
// false gives duplex null (virtual adapters have none).
nlohmann::ordered_json LinkJson(const std::optional<tvvt::AdapterStatus>& status, bool withDuplex);

// type, typeName, activeAdapters, lacp, members.
nlohmann::ordered_json TeamLiveJson(const views::TeamLive& live);

// A member as `TeamLiveJson` lists it: id, name, link, speedMbps, duplex, state, why.
nlohmann::ordered_json MemberLiveJson(const views::MemberLive& member);

}  // namespace zvcli
