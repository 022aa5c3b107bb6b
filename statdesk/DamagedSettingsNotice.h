// The console's notice of damaged settings files (registry::SetDamagedHivesAside, run
// as the one console once its windows exist): shown in the console's message box as an
// error box. Nothing is shown for an empty text.
#pragma once

#include <string>

class TfrmMsgBox;

void ShowDamagedSettings(TfrmMsgBox* box, const std::string& notice);

extern const char* const DamagedSettingsCaption;
