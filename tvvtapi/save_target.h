// Where a configuration file may be saved, and why a place is refused.
#pragma once

#include "tvvtapi/result_codes.h"

namespace tvvt {

// Why a save failed at its target (None: the target was fine, or the failure lay elsewhere).
enum class SaveTargetFault {
    None,
    Folder,             // the path names a folder
    NotAFile,           // a device node, FIFO or socket
    ReadOnly,           // an existing read-only file, which is kept
    MachineFile,        // one of the machine's own files (its state directory)
    UntrustedLink,      // a symbolic link on the way lies in a folder another user can change
    NoFolder,           // the folder does not exist (or a link loops)
    FolderNotWritable,  // no file can be made in the folder
    NotWritten,         // the file could not be written or put in place
};

// Which existing regular files a save replaces: writable ones only (a read-only one is refused and
// kept), or read-only ones too, as when the user chose to replace the file.
enum class SaveOverwrite { Writable, ReadOnlyToo };

// tvvt_save_config that says, on 50034, what was wrong with the target. The target is a path that
// does not exist yet or a regular file `overwrite` allows; a symbolic link is followed and its file
// replaced, unless it lies in a folder another user can change (not owned by this user or root, or
// writable by its group or others), where they could point it anywhere. Nothing is opened to find out (a FIFO is never
// opened), and the target appears or changes only by the rename of a complete file, mode 0444 less the umask. Folders,
// devices, FIFOs, sockets and the machine's own files are refused whatever `overwrite` says.
ResultCode tvvt_save_config(const char16_t* path, SaveTargetFault* fault,
                            SaveOverwrite overwrite = SaveOverwrite::Writable);

}  // namespace tvvt
