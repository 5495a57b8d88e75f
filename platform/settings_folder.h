// The per-user folder that holds the program's settings and files.
#pragma once

#include <string>

// "$XDG_CONFIG_HOME/Quorvane" when XDG_CONFIG_HOME holds an absolute path; otherwise
// (unset, empty or relative, which the XDG rules say must be ignored)
// "$HOME/.config/Quorvane", with the home folder taken from the user database when HOME is
// unset, empty or relative. Empty when no home folder can be found. Nothing is created.
std::string SettingsFolder();

// Creates SettingsFolder() and any missing parents (new folders are private to the user,
// 0700). True when the folder exists afterwards.
bool EnsureSettingsFolder();
