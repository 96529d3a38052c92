#pragma once

// Opens the exercise help file, "BRISVUEWIZARD.HLP" in the program folder, with the desktop's viewer for
// it; a message says so when the file is missing or nothing could open it.
void ShowBrisvueHelp();
