#pragma once
// Where an installation lives on disk. KORVA_HOME names it; without it the installation is the
// user's own, ~/.local/share/korva. It holds the ODBC configuration, the embedded database, the
// settings store, keys/, log/ and help/.

#include <filesystem>

namespace korva::host {

class Installation {
public:
    static std::filesystem::path Home();
    static std::filesystem::path LogFolder();  // Home()/log
};

}  // namespace korva::host
