#pragma once
// A throwaway installation folder for one test: KORVA_HOME and HOME point into a fresh temporary
// directory for the test's lifetime and are restored afterwards, so no test touches a real home.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace korva::test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class TempHome {
public:
    TempHome() : m_path(MakeDir()), m_korvaHome("KORVA_HOME", (m_path / "korva").string()), m_home("HOME", m_path.string()) {
        std::filesystem::create_directories(m_path / "korva");
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path korvaHome() const { return m_path / "korva"; }

private:
    static std::filesystem::path MakeDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mox-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        return pattern;
    }

    std::filesystem::path m_path;
    ScopedEnv m_korvaHome;
    ScopedEnv m_home;
};

}  // namespace korva::test
