// zvteam's commands: one table entry each, grouped by file.
#pragma once

#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/session.h"
#include "tvvtapi/records.h"

namespace zvcli {

struct Command {
    std::string name;
    std::string usage;    // "status TEAM|ADAPTER|VLAN"
    std::string summary;  // one line for the command list
    std::string details;  // what it does, in a few lines
    std::vector<OptionDef> options;
    std::vector<std::string> examples;
    std::size_t minPositional = 0;
    std::size_t maxPositional = 0;  // SIZE_MAX: any number
    int (*run)(Session& session, const Args& args);
};

void AddListCommands(std::vector<Command>& commands);          // list, status
void AddTeamCommands(std::vector<Command>& commands);          // create, modify, delete, members, reload
void AddVlanCommands(std::vector<Command>& commands);          // add-vlan, modify-vlan, remove-vlan
void AddPropertyCommands(std::vector<Command>& commands);      // properties, set-property
void AddConfigCommands(std::vector<Command>& commands);        // save, restore, verify, settings
void AddDesiredStateCommands(std::vector<Command>& commands);  // export, apply
void AddObserveCommands(std::vector<Command>& commands);       // log, monitor
void AddChoiceCommands(std::vector<Command>& commands);        // choices

const std::vector<Command>& AllCommands();

// Deletes a team whose last VLAN is to go, after the tab's question.
int RemoveTeamWithLastVlan(Session& session, const tvvt::TeamRecord& team, bool yes);
const Command* FindCommand(const std::string& name);

// The help texts.
std::string ProgramHelp();
std::string CommandHelp(const Command& command);

// The options every command takes, besides its own.
const std::vector<OptionDef>& GlobalOptionDefs();

}  // namespace zvcli
