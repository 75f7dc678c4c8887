#pragma once
// A throwaway installation and user configuration for the settings tests: KORVA_HOME, HOME and
// XDG_CONFIG_HOME all point into a fresh temporary directory.

#include <string>

#include "support/TempHome.h"

namespace korva::test {

class SettingsHome : public TempHome {
public:
    SettingsHome() : m_config("XDG_CONFIG_HOME", (path() / "config").string()) {}

    std::filesystem::path machineFile() const { return korvaHome() / "settings.db"; }
    std::filesystem::path userFile() const { return path() / "config" / "korva" / "settings.db"; }

private:
    ScopedEnv m_config;
};

}  // namespace korva::test
