// Process-wide switches kept in the settings file.
#pragma once

// The frame-selection dialog is shown for menu cells during processing.
extern int ManualSelect;
// The preview draws without a video overlay.
extern int NoOverlayMode;

constexpr const char* kSettingsSection = "Quorvane";
