// save, restore, verify and settings: the whole configuration and the machine-wide settings.
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/lookup.h"
#include "cli/records_json.h"
#include "core/machine.h"
#include "forms/custom_settings_form.h"
#include "forms/restore_form.h"
#include "platform/com.h"
#include "tvvtapi/adapter_kind.h"
#include "tvvtapi/config_file_check.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/save_target.h"
#include "tvvtapi/tvvtapi.h"

namespace zvcli {

namespace {

using tvvt::FieldText;

// The short word for "reason" in the JSON output of verify and restore. Scripts may compare these
// words, so a changed word changes the interface. None gives an empty string.
std::string Reason(tvvt::ConfigFileFault fault) {
    switch (fault) {
        case tvvt::ConfigFileFault::Unreadable:
            return "unreadable";
        case tvvt::ConfigFileFault::NotAFile:
            return "not-a-file";
        case tvvt::ConfigFileFault::Size:
            return "size";
        case tvvt::ConfigFileFault::Signature:
            return "signature";
        case tvvt::ConfigFileFault::Digest:
            return "digest";
        case tvvt::ConfigFileFault::Counts:
            return "counts";
        case tvvt::ConfigFileFault::DigestNotComputed:
            return "digest-not-computed";
        case tvvt::ConfigFileFault::TeamSettings:
            return "team-settings";
        case tvvt::ConfigFileFault::TeamName:
            return "team-name";
        case tvvt::ConfigFileFault::DuplicateTeamName:
            return "duplicate-team-name";
        case tvvt::ConfigFileFault::NoMembers:
            return "no-members";
        case tvvt::ConfigFileFault::AdapterTwice:
            return "adapter-twice";
        case tvvt::ConfigFileFault::StaticMac:
            return "static-mac";
        case tvvt::ConfigFileFault::PreferredPrimary:
            return "preferred-primary";
        case tvvt::ConfigFileFault::Vlans:
            return "vlans";
        case tvvt::ConfigFileFault::None:
            break;
    }
    return "";
}

// The sentence that goes with Reason, worded to follow "PATH: " in an error message. It is empty
// for None, and callers test for that before adding the path. A new fault needs an entry in both
// functions.
std::string ReasonText(tvvt::ConfigFileFault fault) {
    switch (fault) {
        case tvvt::ConfigFileFault::Unreadable:
            return "the file cannot be read";
        case tvvt::ConfigFileFault::NotAFile:
            return "it is not a regular file (a folder, a device, a FIFO or a socket)";
        case tvvt::ConfigFileFault::Size:
            return "the file does not have the size of a configuration file";
        case tvvt::ConfigFileFault::Signature:
            return "the format signature differs: the file is not of this build of the format";
        case tvvt::ConfigFileFault::Digest:
            return "the digest does not match: the file was damaged or edited";
        case tvvt::ConfigFileFault::Counts:
            return "a team, member, VLAN or property count exceeds its limit";
        case tvvt::ConfigFileFault::DigestNotComputed:
            return "the digest could not be computed";
        case tvvt::ConfigFileFault::TeamSettings:
            return "a team has a type, failback, distribution, LACP or delay value that cannot be created";
        case tvvt::ConfigFileFault::TeamName:
            return "a team name is empty, too long or has characters a name may not have";
        case tvvt::ConfigFileFault::DuplicateTeamName:
            return "two teams have the same name";
        case tvvt::ConfigFileFault::NoMembers:
            return "a team has no members";
        case tvvt::ConfigFileFault::AdapterTwice:
            return "an adapter is a member of two teams, or twice of one";
        case tvvt::ConfigFileFault::StaticMac:
            return "a team's static MAC address is not a valid unicast address";
        case tvvt::ConfigFileFault::PreferredPrimary:
            return "a team's preferred primary is not one of its members";
        case tvvt::ConfigFileFault::Vlans:
            return "a team's VLANs have an id above 4094, an empty or too long name, a repeated id or name, or two "
                   "untagged VLANs";
        case tvvt::ConfigFileFault::None:
            break;
    }
    return "";
}

// The word (for --json) and the sentence that say why a save target was refused.
std::pair<std::string, std::string> SaveReason(tvvt::SaveTargetFault fault) {
    // None falls through to two empty strings, and RunSave takes an empty sentence to mean that
    // the target itself was not at fault.
    switch (fault) {
        case tvvt::SaveTargetFault::Folder:
            return {"folder", "it is a folder"};
        case tvvt::SaveTargetFault::NotAFile:
            return {"not-a-file", "it is a device, a FIFO or a socket, not a regular file"};
        case tvvt::SaveTargetFault::ReadOnly:
            return {"read-only", "an existing read-only file is not replaced without --force; it is kept as it was"};
        case tvvt::SaveTargetFault::MachineFile:
            return {"machine-file", "it is in the machine's state directory, whose files are not save targets"};
        case tvvt::SaveTargetFault::UntrustedLink:
            return {"untrusted-link", kUntrustedLinkText};
        case tvvt::SaveTargetFault::NoFolder:
            return {"no-folder", "its folder does not exist"};
        case tvvt::SaveTargetFault::FolderNotWritable:
            return {"folder-not-writable", "no file can be made in its folder"};
        case tvvt::SaveTargetFault::NotWritten:
            return {"not-written", "the file could not be written; an older file there is kept as it was"};
        case tvvt::SaveTargetFault::None:
            break;
    }
    return {};
}

int RunSave(Session& session, const Args& args) {
    session.Open();
    const std::string& path = args.positional[0];
    tvvt::SaveTargetFault fault = tvvt::SaveTargetFault::None;
    // A failure can come from the target file or from elsewhere. The result code tells that it
    // failed, and `fault` tells whether the target was the cause. Without --force an existing
    // read-only file is not replaced.
    tvvt::ResultCode result =
        tvvt::tvvt_save_config(Wide(path).c_str(), &fault,
                               args.Has("--force") ? tvvt::SaveOverwrite::ReadOnlyToo : tvvt::SaveOverwrite::Writable);
    if (result == tvvt::TVVT_SUCCESS) session.Say("Saved the teaming configuration to " + path);
    auto [word, why] = SaveReason(fault);
    // Without a target fault the result is finished on its own, which covers success as well as
    // failures that have nothing to do with the path. Otherwise the word goes to the JSON and the
    // sentence to the message.
    if (why.empty()) return session.Finish(result);
    return session.Finish(result, {{"reason", word}}, path + ": " + why);
}

// Needs no machine: the file is read and checked where it lies, and nothing else is asked.
int RunVerify(Session& session, const Args& args) {
    const std::string& path = args.positional[0];
    // The image owns the records that `teams` refers to below, so it has to live until the output
    // is done.
    auto image = std::make_unique<tvvt::ConfigFileImage>();
    tvvt::ConfigFileFault fault = tvvt::ConfigFileFault::None;
    bool extraBytes = false;
    // Besides the result, the call reports why a file was refused and whether bytes follow the
    // image. Extra bytes do not make the file invalid.
    tvvt::ResultCode result = tvvt::tvvt_read_config_file(Wide(path).c_str(), image.get(), &fault, &extraBytes);
    bool valid = result == tvvt::TVVT_SUCCESS;
    const tvvt::TeamsList& teams = image->teams;
    // The file's own records: whose adapters they are is not asked of this machine.
    auto facts = [](const tvvt::AdapterRecord& a) {
        // Stands in for LiveFacts, which would ask the machine. The maker mark comes from the
        // stored flag or the adapter's prefix, and the connection state is left empty because a
        // file cannot tell it.
        return AdapterFacts{a.makerFlag != 0 || tvvt::tvvt_has_maker_prefix(a), std::nullopt};
    };
    if (session.json()) {
        // "teams" is there from the start, so an invalid file still gives an empty array and a
        // reader need not test for the key.
        nlohmann::ordered_json document = {
            {"file", path}, {"valid", valid}, {"teams", nlohmann::ordered_json::array()}};
        // The records are read only when the file passed its checks. For a refused file the code,
        // message and reason are added instead.
        if (valid) {
            // Restore reads an image's worth and ignores the rest.
            if (extraBytes) document["extraBytes"] = true;
            for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t)
                document["teams"].push_back(TeamJson(teams.teams[t], facts));
        } else {
            document["code"] = result;
            document["message"] = ResultText(result);
            document["reason"] = Reason(fault);
        }
        session.PrintJson(document);
    } else if (valid) {
        // The plural follows the count, as in "1 team" and "2 teams", and a file with no teams is
        // valid and reads "0 teams".
        std::cout << path << ": a valid configuration file with " << teams.count << " team"
                  << (teams.count == 1 ? "" : "s")
                  << (extraBytes ? " (it has extra bytes after the image, which restore ignores)" : "") << '\n';
        for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) {
            const tvvt::TeamRecord& team = teams.teams[t];
            std::cout << "  " << Utf8(FieldText(team.name)) << "  " << TeamTypeName(team.type) << "  "
                      << IdText(team.id) << '\n';
            for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m)
                std::cout << "    member " << Utf8(FieldText(team.members[m].name)) << "  "
                          << Utf8(FieldText(team.members[m].location)) << '\n';
            for (std::uint32_t v = 0; v < tvvt::VirtualCount(team); ++v) {
                const tvvt::VirtualRecord& vlan = team.virtuals[v];
                // The id is shown only for a tagged VLAN; for an untagged one the word stands
                // alone.
                std::cout << "    vlan " << Utf8(FieldText(vlan.name)) << "  "
                          << (vlan.tagged == 1 ? "tagged " + std::to_string(vlan.vlanId) : std::string("untagged"))
                          << '\n';
            }
        }
    }
    if (valid) return kExitSuccess;
    // This goes to standard error in JSON mode too, so standard output holds nothing but the
    // document.
    std::fprintf(stderr, "error %u: %s\n", result, ResultText(result).c_str());
    // The second line appears only when the fault has a sentence. For other failures the code and
    // its message are all there is to say.
    if (std::string why = ReasonText(fault); !why.empty())
        std::fprintf(stderr, "zvteam: %s: %s\n", path.c_str(), why.c_str());
    return kExitFailure;
}

// The teams' names in list order, quoted.
std::string TeamNames(const tvvt::TeamsList& teams) {
    // Two teams named A and B give "A", "B" with the quotes; no teams give an empty string.
    // RunRestore compares two such strings to see whether a failed restore changed the list, so
    // names and their order count but a team's settings do not.
    std::string names;
    for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t)
        names += (names.empty() ? "\"" : ", \"") + Utf8(FieldText(teams.teams[t].name)) + "\"";
    return names;
}

// Checks the file, asks, and then tries the restore until it succeeds, fails or the user declines
// the CNA setting. The order matters: a restore deletes the present teams, so whatever can be
// refused is refused before it starts.
int RunRestore(Session& session, const Args& args) {
    session.Open();
    const std::string& path = args.positional[0];
    std::u16string widePath = Wide(path);
    // A file that restore would refuse is refused before the question, and nothing is touched.
    {
        // This image serves the check alone and is freed at the end of the block. The restore
        // below is given the path and reads the file itself.
        auto image = std::make_unique<tvvt::ConfigFileImage>();
        tvvt::ConfigFileFault fault = tvvt::ConfigFileFault::None;
        if (tvvt::ResultCode r = tvvt::tvvt_read_config_file(widePath.c_str(), image.get(), &fault);
            r != tvvt::TVVT_SUCCESS) {
            std::string why = ReasonText(fault);
            return session.Finish(r, {{"reason", Reason(fault)}}, why.empty() ? "" : path + ": " + why);
        }
    }
    // Declining is not an error: nothing has been changed, and the exit status is success.
    if (!session.Confirm(Utf8(forms::RestoreQuestionText()), args.Has("--yes"))) return kExitSuccess;
    // The names are taken before the first attempt, because after a failed one there is no other
    // way here to tell what the teams were.
    std::string before = session.Reread() == tvvt::TVVT_SUCCESS ? TeamNames(session.teams()) : "";
    // True once this run has turned the CNA setting on. It tells NextRestoreStep that the question
    // was already dealt with, and tells the failure message that the setting was changed.
    bool allowed = false;
    for (;;) {
        tvvt::ResultCode result = tvvt::tvvt_restore_config(widePath.c_str());
        // The two restored steps and the failed step return from within the switch. AskAllowCna
        // leaves only the switch, so control goes on to the question below and then round the loop
        // again.
        switch (forms::NextRestoreStep(result, allowed)) {
            case forms::RestoreStep::Restored:
            case forms::RestoreStep::RestoredReboot:
                session.Say(Utf8(forms::kRestoreCompleteText));
                // The result is passed on rather than a fixed success, so a restore that needs a
                // reboot keeps its own result.
                return session.Finish(result);
            case forms::RestoreStep::Failed: {
                // A failed restore puts the teams back; say what it still left (the setting, or
                // teams when putting them back failed too).
                std::string made = allowed ? "\"Allow 802.3ad team over CNA\" was turned on" : "";
                // The teams are read again because the session's list dates from before the
                // attempt. If "A", "B" has become "A", the message lists the teams that are left;
                // if the names are unchanged, nothing is said about them.
                if (session.Reread() == tvvt::TVVT_SUCCESS) {
                    std::string now = TeamNames(session.teams());
                    // When the setting was turned on as well, the two remarks are joined with ";
                    // ", so the user learns of both changes.
                    if (now != before)
                        made += (made.empty() ? "" : "; ") +
                                std::string("the restore stopped part way; the teams now are: ") +
                                (now.empty() ? std::string("none") : now);
                }
                return session.Finish(result, nlohmann::ordered_json::object(), made);
            }
            case forms::RestoreStep::AskAllowCna:
                break;
        }
        // The file has an 802.3ad team over a converged adapter while the setting forbids it.
        if (!args.Has("--allow-8023ad-over-cna") && !session.Ask(Utf8(forms::AllowCnaQuestionText())))
            return session.Finish(result);
        // The setting has to be stored before the next attempt, which would otherwise meet the
        // same refusal. If storing fails, the command ends with that failure's code and does not
        // try again.
        if (tvvt::ResultCode set = forms::TurnOnCnaSetting(); set != tvvt::TVVT_SUCCESS) {
            std::fprintf(stderr, "zvteam: %s\n", Utf8(forms::AllowCnaNotStoredText()).c_str());
            return session.Finish(set);
        }
        // Set only after the setting was stored, so the failure message cannot claim a change that
        // was not made.
        allowed = true;
    }
}

// Shows the settings, or changes one or both and then shows them. Both values are written by a
// single call, which is why the present ones are read first even for a change.
int RunSettings(Session& session, const Args& args) {
    session.Open();
    tvvt::CustomSettings settings{};
    // An option that is not given keeps the value read here. Without this read, changing only the
    // CNA setting would also write a retry count of 0.
    if (tvvt::ResultCode r = tvvt::tvvt_get_custom_settings(&settings); r != tvvt::TVVT_SUCCESS)
        return session.Finish(r);
    std::optional<std::string> retries = args.Value("--lock-retries");
    std::optional<std::string> allow = args.Value("--allow-8023ad-over-cna");
    if (retries || allow) {
        // Kept to tell later whether a failed call still changed the retry count.
        const std::uint32_t retriesBefore = settings.lockRetryCount;
        if (retries) {
            // Both options are parsed and checked before anything is stored, so a bad
            // --allow-8023ad-over-cna leaves the retry count alone as well.
            settings.lockRetryCount = ParseUnsigned("--lock-retries", *retries);
            if (const char16_t* refused = forms::CheckLockRetryCount(settings.lockRetryCount))
                throw UsageError("--lock-retries: " + Utf8(refused));
        }
        if (allow)
            settings.allow8023adOverCna =
                ParseChoice<std::uint32_t>("--allow-8023ad-over-cna", *allow, {{"on", 1}, {"off", 0}});
        tvvt::ResultCode result = tvvt::tvvt_set_custom_settings(&settings);
        if (result != tvvt::TVVT_SUCCESS) {
            // The retry count is stored before the CNA setting is looked at, and stays stored.
            tvvt::CustomSettings now{};
            tvvt::tvvt_get_custom_settings(&now);
            // The count is reported as set only if it was asked for, is now in place and differs
            // from before. Going from 5 to 10 with a refused CNA change is reported; asking for 5
            // when it was 5 already is not.
            bool stored =
                retries && now.lockRetryCount == settings.lockRetryCount && settings.lockRetryCount != retriesBefore;
            return session.Finish(result, nlohmann::ordered_json::object(),
                                  stored ? "the lock retry count was set to " + std::to_string(now.lockRetryCount) +
                                               ", but the CNA setting was not changed"
                                         : "");
        }
        // Read back so that the output shows what is stored, not what was asked for.
        tvvt::tvvt_get_custom_settings(&settings);
    }
    nlohmann::ordered_json shown = {{"lockRetries", settings.lockRetryCount},
                                    {"allow8023adOverCna", settings.allow8023adOverCna != 0}};
    // A change is finished through the session with the new values under "settings". A plain query
    // prints the two values at the top level instead, so the two JSON shapes differ.
    if (retries || allow) return session.Finish(tvvt::TVVT_SUCCESS, {{"settings", shown}});
    if (session.json()) {
        session.PrintJson(shown);
    } else {
        std::cout << "Network-configuration lock retries: " << settings.lockRetryCount << '\n'
                  << "Allow 802.3ad team over CNA: " << (settings.allow8023adOverCna ? "on" : "off") << '\n';
    }
    return kExitSuccess;
}

}  // namespace

// Asks the machine to bring the kernel in line with the committed teams and reports whether it
// did. It takes no arguments, and on a machine of another kind it succeeds without doing anything.
int RunReconcile(Session& session, const Args&) {
    session.Open();
    std::string kind = session.machine().Kind();
    // Any kind but "kernel" is handled as the simulated machine, so a new kind of machine with
    // something to reconcile would need its own case here.
    if (kind != "kernel") {
        if (session.json()) session.PrintJson({{"reconciled", true}, {"machine", kind}});
        session.Say("The simulated machine has no kernel to reconcile.");
        return kExitSuccess;
    }
    std::string why;
    // Reconcile returns an HRESULT, so the test is FAILED rather than a comparison with zero, and
    // `why` carries the detail for both outputs.
    if (win::FAILED(session.machine().Reconcile(why))) {
        // In JSON mode the failure is written twice: as a document on standard output and as a
        // sentence on standard error.
        if (session.json()) session.PrintJson({{"reconciled", false}, {"detail", why}});
        std::fprintf(stderr, "zvteam: the kernel could not be made to match the committed teams: %s\n", why.c_str());
        return kExitFailure;
    }
    if (session.json()) session.PrintJson({{"reconciled", true}, {"machine", "kernel"}});
    session.Say("The kernel matches the committed teams.");
    return kExitSuccess;
}

// The order of these entries is their order in the program's help, after the groups that were
// added earlier.
void AddConfigCommands(std::vector<Command>& commands) {
    commands.push_back({"reconcile",
                        "reconcile",
                        "make the kernel match the committed teams (kernel machine)",
                        "On the kernel machine, makes the kernel's bonds, their members and options and the VLAN\n"
                        "links match the last committed configuration, finishing or undoing a change that a killed\n"
                        "program left half done. Only links the machine made, and the adapters it enslaves, are\n"
                        "touched. Run it at boot. On the simulated machine it does nothing.",
                        {},
                        {"zvteam --machine kernel reconcile"},
                        0,
                        0,
                        RunReconcile});
    // Exactly one positional argument is required, because RunSave reads positional[0] without
    // testing the size. The same holds for restore and verify.
    commands.push_back({"save",
                        "save FILE [--force]",
                        "save the whole teaming configuration to a file",
                        "Writes every team, with its members, VLANs and properties, to FILE (a .zvs file), which\n"
                        "is left read-only. FILE is a new path or a writable regular file (a symbolic link is\n"
                        "followed); an existing read-only file is replaced only with --force (a saved file is\n"
                        "read-only, so a second save to one path needs it). A folder, a device, a FIFO and the\n"
                        "machine's own files are refused. The file appears only once it is complete.",
                        {{"--force", OptionKind::Flag, "", "replace an existing file, read-only or not"}},
                        {"zvteam save /var/backups/teams.zvs", "zvteam save /var/backups/teams.zvs --force"},
                        1,
                        1,
                        RunSave});
    // Here --allow-8023ad-over-cna is a flag that answers a question in advance. In settings the
    // option of the same name takes on or off, so the two cannot share one definition.
    commands.push_back({"restore",
                        "restore FILE [--allow-8023ad-over-cna] [--yes]",
                        "replace the teaming configuration with a file's",
                        "Deletes every team and creates the file's teams again, matching its adapters to the\n"
                        "present ones by hardware id and location. The file is checked first. Asks first on a\n"
                        "terminal; needs --yes otherwise. When the file has an 802.3ad team over a converged\n"
                        "adapter while that is not allowed, --allow-8023ad-over-cna (or answering yes on a\n"
                        "terminal) turns the setting on and restores again.",
                        {{"--allow-8023ad-over-cna", OptionKind::Flag, "",
                          "allow 802.3ad teams over CNA adapters if the file needs it"},
                         {"--yes", OptionKind::Flag, "", "go ahead without asking"}},
                        {"zvteam restore /var/backups/teams.zvs --yes"},
                        1,
                        1,
                        RunRestore});
    commands.push_back({"verify",
                        "verify FILE",
                        "check a configuration file and list its teams",
                        "Checks a configuration file (size, format signature, digest, counts) and lists its\n"
                        "teams, members and VLANs, without touching the machine's teams. With --json:\n"
                        "{\"file\", \"valid\", \"teams\"} and, when it is not valid, \"code\", \"message\" and\n"
                        "\"reason\" (size, signature, digest, counts, unreadable). Exit status 1 when not valid.",
                        {},
                        {"zvteam verify /var/backups/teams.zvs", "zvteam --json verify teams.zvs"},
                        1,
                        1,
                        RunVerify});
    // The range in the help of --lock-retries is only text. The limit is enforced by
    // forms::CheckLockRetryCount, so a change there has to be repeated here.
    commands.push_back(
        {"settings",
         "settings [--lock-retries N] [--allow-8023ad-over-cna on|off]",
         "show or change the machine-wide teaming settings",
         "Without options, shows how many times (a second apart) an operation retries for the\n"
         "network-configuration lock, and whether 802.3ad teams may have converged (CNA)\n"
         "adapters. With options, stores the new values; turning the CNA setting off is refused\n"
         "while such a team exists.",
         {{"--lock-retries", OptionKind::Value, "N", "retries for the network-configuration lock, 0 to 3600"},
          {"--allow-8023ad-over-cna", OptionKind::Value, "on|off", "802.3ad teams over CNA adapters"}},
         {"zvteam settings", "zvteam settings --lock-retries 10 --allow-8023ad-over-cna on"},
         0,
         0,
         RunSettings});
}

}  // namespace zvcli
