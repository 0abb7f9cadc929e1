#include "page/property_page4.h"

#include <atomic>

#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace {
std::atomic<int> g_livePages{0};
}

CPropertyPage4::CPropertyPage4() : toolkit::CPropertyPage(res::FindDialogTemplate(res::IDD_TEAM_MANAGEMENT)) {
    ++g_livePages;
}

CPropertyPage4::~CPropertyPage4() { --g_livePages; }

int CPropertyPage4::LiveCount() { return g_livePages.load(); }

bool CPropertyPage4::OnInitDialog() { return toolkit::CPropertyPage::OnInitDialog(); }
