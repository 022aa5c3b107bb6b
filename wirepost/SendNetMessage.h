// Sends a message through the messenger service and writes into the window's log pane
// (fWirepost->Memo2, cleared first) who sends, to whom, that the send is under way and
// how it ended. An empty recipient sends to the user's own name. Blocks while the
// service works (up to a minute); each line is painted at once, so the pane shows the
// wait while the window cannot repaint itself. True when the service reported success.
//
// A recipient longer than 398 bytes, or a message longer than 5984 UTF-16 units, is
// refused with status 87 (the parameter line) before anything is sent.
#pragma once

#include <string>

bool SendNetMessage(const std::string& recipient, const std::string& message);
