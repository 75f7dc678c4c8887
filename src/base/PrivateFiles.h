#pragma once
// Files and folders that only their owner may use, made so whatever the umask and whatever the
// mode of the folder they are made in: an installation holds device rows, recipients, the audit
// trail, settings and keys.

#include <filesystem>
#include <system_error>

namespace korva::base {

// Creates `folder` and every missing parent with mode 0700; folders that exist keep their mode.
// True when `folder` itself was made; on failure `ec` says why and false results.
bool CreatePrivateFolders(const std::filesystem::path& folder, std::error_code& ec);

// Creates `file` empty with mode 0600 unless it exists (its folder must exist). True when it was
// made; on failure `ec` says why and false results.
bool CreatePrivateFile(const std::filesystem::path& file, std::error_code& ec);

}  // namespace korva::base
