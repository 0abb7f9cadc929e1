// The data a tree item carries when it shows a property: its id and its value. One class for the
// process (its type lives in the toolkit), so a driver of the sheet can read it back.
#pragma once

#include <cstdint>
#include <optional>

#include <wx/treebase.h>

namespace toolkit {

class __attribute__((visibility("default"))) TreeItemValue : public wxTreeItemData {
public:
    TreeItemValue(std::uint32_t propertyId, std::optional<std::uint32_t> value);
    ~TreeItemValue() override;

    std::uint32_t propertyId;
    std::optional<std::uint32_t> value;  // team property lines only
};

}  // namespace toolkit
