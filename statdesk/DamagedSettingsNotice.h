// The console's notice of damaged settings files (registry::SetDamagedHivesAside, run
// as the one console once its windows exist): each damaged file in an error box of the
// console's message box, one after the other. Nothing is shown without parts.
// The box has a fixed size: the text is given break chances after "/", ".", "-" and
// "_", and when it still does not fit the message, the middle folders of its paths are
// left out ("/home/…/registry/HKEY_CURRENT_USER.reg"), so that the whole text shows.
#pragma once

#include <QString>

#include <string>
#include <vector>

class QLabel;
class TfrmMsgBox;

void ShowDamagedSettings(TfrmMsgBox* box, const std::vector<std::string>& parts);

// The part as it fits inside the label (its font, width and height).
QString FitDamagedSettingsText(const QLabel* label, const std::string& part);

extern const char* const DamagedSettingsCaption;
