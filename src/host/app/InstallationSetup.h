#pragma once
// Creating an installation (what `mox init` does). In Installation::Home() it makes, each only
// when missing:
//   - the folders, mode 0700, and every file, mode 0600, whatever the umask (the installation
//     holds the keys and passwords); an existing installation folder that other accounts may
//     list is kept as it is, with a warning,
//   - odbcinst.ini with the drivers and odbc.ini with the data source "Korva": the embedded
//     SQLite database korva.db, or a PostgreSQL server whose password goes to pgpass (0600),
//   - the schema (or its upgrade to this program's version),
//   - the settings store with the installation identifier "QelDBID" (a random 1..32767, which
//     also fits the small-integer QEL_DBID column of messages),
//   - the key file for password encryption, for a new installation only: the keys of an existing
//     one are never replaced, and when its key file is missing or unreadable nothing is done and
//     CException names the file,
//   - a user row for the invoking account with every permission of the configuration pages.
// Running it again changes nothing and says so. A data source different from the one the
// installation has is refused: the installation would lose sight of its database.

#include <string>
#include <vector>

#include "host/data/OdbcSetup.h"

namespace korva::host {

struct InitOptions {
    korva::host::data::DataSource source;  // SQLite: an empty file means Home()/korva.db
    std::string password;                  // PostgreSQL only; wiped by InitInstallation
};

struct InitResult {
    std::vector<std::string> created;   // one line per step that changed something
    std::vector<std::string> warnings;  // what the user should look at, though nothing failed
};

// Throws CException (CDBException for the database, CInvalidArgException for bad options) with
// a one-line reason; what was created before the failure stays.
InitResult InitInstallation(InitOptions& options);

}  // namespace korva::host
