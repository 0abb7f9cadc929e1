/*
 * The destructor is defined out of line, so the class's vtable is emitted here.
 */
#include "toolkit/tree_item_value.h"

namespace toolkit {

TreeItemValue::TreeItemValue(std::uint32_t propertyId, std::optional<std::uint32_t> value)
    : propertyId(propertyId), value(value) {}

TreeItemValue::~TreeItemValue() = default;

}  // namespace toolkit
