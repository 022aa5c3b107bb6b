// At start, as the one running console and once its windows exist: a damaged settings
// file of the user is moved aside and the user is told in the console's message box
// (an error box) which file was damaged at which line and where it was kept; a damaged
// machine settings file is only named. Nothing is shown when both are sound.
#pragma once

class TfrmMsgBox;

// True when the user's settings file was moved aside, so that the caller can write
// into the fresh store what the damaged one could not take.
bool ShowDamagedSettings(TfrmMsgBox* box);

extern const char* const DamagedSettingsCaption;
