// Sends a message through the messenger service and writes into the window's log pane
// (fWirepost->Memo2, cleared first) who sends, to whom, that the send is under way and
// how it ended. An empty recipient sends to the user's own name. Blocks while the
// service works (up to a minute); just before, the balloon hint is hidden and the whole
// window painted, so the window shows the wait while it cannot repaint itself. True
// when the service reported success; when letters of the message had to go out as "?"
// (the code page of the user's character-type locale lacks them), one more line after
// the outcome gives their number.
//
// A recipient longer than 398 bytes in the ANSI code page of the user's character-type
// locale (or than 398 UTF-16 units), or a message longer than 5984 UTF-16 units, is
// refused with status 87 (the parameter line) before anything is sent.
#pragma once

#include <string>

bool SendNetMessage(const std::string& recipient, const std::string& message);
