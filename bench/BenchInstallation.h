#pragma once
// A throwaway installation for a benchmark run: a temporary KORVA_HOME with the ODBC driver file
// and an SQLite database with the current schema, removed when the program exits.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/data/OdbcSetup.h"
#include "host/data/QelDatabase.h"
#include "host/data/Schema.h"

namespace korva::bench {

// Makes the installation and returns its database file.
inline std::filesystem::path MakeBenchDatabase() {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "mox-bench.XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    ::setenv("KORVA_HOME", folder.c_str(), 1);
    korva::host::data::UseInstallationOdbcFiles();
    korva::host::data::WriteDriverFile(folder);
    korva::host::data::DataSource source;
    source.file = fs::path(folder) / "korva.db";
    CQelDatabase db(korva::host::data::DriverConnectString(source));
    korva::host::data::Schema::Upgrade(db);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(std::getenv("KORVA_HOME"), ec);
    });
    return source.file;
}

// The connect string of a database file.
inline std::u16string ConnectString(const std::filesystem::path& file) {
    korva::host::data::DataSource source;
    source.file = file;
    return korva::host::data::DriverConnectString(source);
}

}  // namespace korva::bench
