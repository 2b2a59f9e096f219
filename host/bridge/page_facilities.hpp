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
// the page writes what it has not yet stored.
inline constexpr const char* kWindowClosingCall = "__velumenBeforeClose";

}  // namespace velumen::bridge
