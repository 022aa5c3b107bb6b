// At start, once the window exists: a damaged settings file of the user is moved aside
// and the user is told, in a warning box captioned with the application's title, which
// file was damaged, at which line and what is wrong in plain words, and where it was
// kept; a damaged machine settings file is only named. The whole text shows: the paths
// wrap at their separators. Nothing is shown when both are sound.
#pragma once

class QWidget;

void ShowDamagedSettings(QWidget* owner);
