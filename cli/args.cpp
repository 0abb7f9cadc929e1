/*
 * Moves command-line options from the CLI11 parser into a lookup by name. Bind sets up a slot per
 * option before the parse, the parse fills the slots, and Collect then copies those that were
 * given into an Args.
 */
#include "cli/args.h"

#include <cstdint>

#include "forms/numbers.h"
#include "options/program_options.h"

namespace zvcli {

std::optional<std::string> Args::Value(std::string_view option) const {
    auto found = values_.find(option);
    // A flag is stored with an empty list, so it yields nullopt here although Has() is true;
    // back() needs at least one value.
    if (found == values_.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

std::vector<std::string> Args::List(std::string_view option) const {
    auto found = values_.find(option);
    return found == values_.end() ? std::vector<std::string>{} : found->second;
}

void Args::Set(const std::string& option, std::vector<std::string> values) {
    values_[option] = std::move(values);
}

void OptionBinding::Bind(CLI::App& app, const std::vector<OptionDef>& options) {
    for (const OptionDef& def : options) {
        if (def.name == "-h") continue;  // one with --help
        // The slot keeps a pointer into `options`, so that table must outlive Collect(). A
        // std::list never moves its elements, so the parser's link to slot.values survives later
        // additions.
        Slot& slot = slots_.emplace_back(Slot{&def, nullptr, {}});
        if (def.name == "--help") {
            slot.option = zvopt::AddHelpFlag(app);
        } else if (def.kind == OptionKind::Flag) {
            slot.option = zvopt::AddFlag(app, def.name, def.help);
        } else {
            slot.option = zvopt::AddValue(app, def.name, slot.values, def.valueName, def.help);
        }
    }
}

void OptionBinding::Collect(Args& into) const {
    for (const Slot& slot : slots_) {
        // Skipping options not given keeps Has() false for them.
        if (slot.option->count() == 0) continue;
        if (slot.def->kind == OptionKind::Value && slot.values.size() > 1)
            throw UsageError(slot.def->name + " is given twice");
        into.Set(slot.def->name, slot.def->kind == OptionKind::Flag ? std::vector<std::string>{} : slot.values);
    }
}

std::uint32_t ParseUnsigned(std::string_view option, std::string_view text, std::uint32_t low, std::uint32_t high) {
    std::optional<std::uint32_t> value = forms::ParseNumber(text, low, high);
    if (!value)
        throw UsageError(std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + std::string(text) + "'");
    return *value;
}

}  // namespace zvcli
