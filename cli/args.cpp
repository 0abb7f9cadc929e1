#include "cli/args.h"

#include <cstdint>

#include "forms/numbers.h"

namespace zvcli {

std::optional<std::string> Args::Value(std::string_view option) const {
    auto found = values_.find(option);
    if (found == values_.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

std::vector<std::string> Args::List(std::string_view option) const {
    auto found = values_.find(option);
    return found == values_.end() ? std::vector<std::string>{} : found->second;
}

Args ParseArgs(const std::vector<std::string>& tokens, const std::vector<OptionDef>& options) {
    Args args;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token == "--") {
            args.positional.insert(args.positional.end(), tokens.begin() + i + 1, tokens.end());
            break;
        }
        if (token.size() < 2 || token[0] != '-') {
            args.positional.push_back(token);
            continue;
        }
        std::string name = token;
        std::optional<std::string> inlineValue;
        if (std::size_t eq = token.find('='); token.starts_with("--") && eq != std::string::npos) {
            name = token.substr(0, eq);
            inlineValue = token.substr(eq + 1);
        }
        const OptionDef* def = nullptr;
        for (const OptionDef& o : options)
            if (o.name == name) def = &o;
        if (def == nullptr) throw UsageError("unknown option " + name);
        std::vector<std::string>& slot = args.values_[def->name];
        if (def->kind == OptionKind::Flag) {
            if (inlineValue) throw UsageError(name + " takes no value");
            slot.clear();
            continue;
        }
        if (def->kind == OptionKind::Value && !slot.empty())
            throw UsageError(name + " is given twice");
        if (!inlineValue) {
            if (i + 1 >= tokens.size())
                throw UsageError(name + " needs a value (" + def->valueName + ")");
            inlineValue = tokens[++i];
        }
        slot.push_back(*inlineValue);
    }
    return args;
}

std::uint32_t ParseUnsigned(std::string_view option, std::string_view text) {
    std::optional<std::uint32_t> value = forms::ParseNumber(text, 0, 0xFFFFFFFFu);
    if (!value)
        throw UsageError(std::string(option) + " takes a whole number from 0 to 4294967295, not '" +
                         std::string(text) + "'");
    return *value;
}

}  // namespace zvcli
