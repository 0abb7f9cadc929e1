// The system's window, menu and status-bar ids as wx ids, and back.
//
// wx refuses window and menu ids of 0x7FFF and above, while the system's command ids (32795 to
// 32871) and the standard status-bar id (0xE801) lie there. Resources, tests and dumps keep the
// system's ids; only the calls that create or look up a wx window or menu item go through here.
#pragma once

namespace toolkit {

// The wx id of a system id (identity below 0x7FFF).
int ToWxId(int systemId);
// The system id of a wx id made by ToWxId (identity for any other id).
int FromWxId(int wxId);

}  // namespace toolkit
