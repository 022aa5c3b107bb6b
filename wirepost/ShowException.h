// The application's standard exception box: a critical message box captioned with the
// application's title, showing the exception's message (with a full stop added when it
// ends in neither a full stop nor a punctuation mark) and an OK button.
#pragma once

#include <string>

class Exception;

void ShowException(const Exception& e);
// The text the box shows for a message.
std::string ExceptionBoxText(const std::string& message);
