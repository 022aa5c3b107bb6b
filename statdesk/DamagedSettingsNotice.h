// The console's notice of damaged settings files (registry::SetDamagedHivesAside, run
// as the one console once its windows exist): each damaged file in an error box of the
// console's message box, one after the other. Nothing is shown without parts.
#pragma once

#include <string>
#include <vector>

class TfrmMsgBox;

void ShowDamagedSettings(TfrmMsgBox* box, const std::vector<std::string>& parts);

extern const char* const DamagedSettingsCaption;
