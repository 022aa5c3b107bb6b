// The application's standard exception box: a critical message box captioned with the
// application's title, showing the exception's message and an OK button. As the class
// library does, a full stop is added when the last character comes after '.' in the
// character table (so "Disk full" and "What?" get one, "Done." and "Stop!" do not).
#pragma once

#include <string>

class Exception;

void ShowException(const Exception& e);
// The text the box shows for a message.
std::string ExceptionBoxText(const std::string& message);
