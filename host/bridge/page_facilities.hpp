#pragma once

namespace velumen::bridge {

// Installed in the page before its own script runs: velumenHost.callCommand,
// velumenHost.subscribeDragDrop and velumenHost.localFileAddress.
extern const char* const kPageFacilitiesScript;

// The script message handler the facilities post calls to.
inline constexpr const char* kMessageHandlerName = "velumen";

// The page-side function the host calls with each drag-and-drop record.
inline constexpr const char* kDragDropDelivery = "__velumenDeliverDragDrop";

// The page-side function the host calls, and briefly waits for, before it closes the window:
// the page writes what it has not yet stored, and may answer with a promise that the host awaits.
inline constexpr const char* kWindowClosingCall = "__velumenBeforeClose";

// The page-side function the host calls when files to open, or a later start, wait to be taken.
inline constexpr const char* kLaunchRequestsCall = "__velumenLaunchRequests";

// The query the host adds to the page's address when it loads the page again because the page's
// process died; the page then says so (ui/workspace/page-recovery.ts).
inline constexpr const char* kRecoveredQuery = "recovered=1";

// The command the page calls, without arguments, once it has drawn its first document.
inline constexpr const char* kPageShownCommand = "page_shown";

}  // namespace velumen::bridge
