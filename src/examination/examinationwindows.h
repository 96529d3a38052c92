#pragma once

// Registers the examination window under its design name.
void registerExaminationWindows();
