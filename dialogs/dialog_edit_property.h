// The editor of one advanced property (template 140): the value is chosen from the property's
// values, or typed (Jumbo Packet), and must lie in the property's range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/dialog.h"
#include "tvvtapi/records.h"

class CDialog_EditProperty : public toolkit::CDialog {
public:
    explicit CDialog_EditProperty(wxWindow* parent);

    // Filled by the opener before the run.
    void SetProperty(const tvvt::PropertyDescriptor& descriptor, std::uint32_t current);
    std::u16string m_displayName;
    std::u16string m_valueText;
    std::u16string m_keyword;
    std::uint32_t m_id = 0;
    std::uint32_t m_minimum = 0, m_maximum = 0, m_default = 0, m_current = 0;
    long m_row = -1;

    // The chosen value after OK; nothing after Cancel, Enter, Escape or the close box. (The end
    // code cannot carry it: wx's own codes lie inside some properties' ranges.)
    const std::optional<std::uint32_t>& Chosen() const { return chosen_; }

protected:
    bool TransferDataToWindow() override;
    void OnCancel() override;

private:
    void OnAccept();
    void OnValueLosesFocus();
    bool Typed() const;
    std::optional<std::uint32_t> ValueOfChoice() const;

    std::optional<std::uint32_t> chosen_;
    // The entry a typed text became (when the field lost the focus), removed again on a refusal.
    int typedEntry_ = -1;
    // The values of the entries of a property chosen from a list.
    std::vector<std::uint32_t> entryValues_;
};
