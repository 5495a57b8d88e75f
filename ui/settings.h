// Process-wide switches kept in the settings file.
#pragma once

// ManualSelect (the frame-selection dialog is shown for menu cells) and
// NoOverlayMode (the preview draws without a video overlay) belong to frame
// selection.
#include "preview/frame_select_state.h"

constexpr const char* kSettingsSection = "Quorvane";
