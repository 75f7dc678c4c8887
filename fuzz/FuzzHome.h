#pragma once
// A throwaway installation for a fuzz target: KORVA_HOME and XDG_CONFIG_HOME point into a fresh
// folder, on tmpfs when the machine has one (the settings store syncs its writes), removed again
// when the target exits.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace korva::fuzz {

class FuzzHome {
public:
    FuzzHome() {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = (base / "mox-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        m_path = pattern;
    }
    FuzzHome(const FuzzHome&) = delete;
    FuzzHome& operator=(const FuzzHome&) = delete;
    ~FuzzHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

    // Points the environment at this home, emptied first when `fresh`.
    void Use(bool fresh) const {
        if (fresh) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(m_path, ec)) std::filesystem::remove_all(entry, ec);
        }
        ::setenv("KORVA_HOME", (m_path / "korva").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_path / "config").c_str(), 1);
        ::setenv("HOME", m_path.c_str(), 1);
    }

private:
    std::filesystem::path m_path;
};

}  // namespace korva::fuzz
