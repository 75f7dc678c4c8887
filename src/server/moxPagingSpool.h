#pragma once
// Hands a pager notification to a paging service through its spooler directory: one file per
// notification, which the service picks up and deletes.
//
// The file is named "mox-NNNNNNNNNN.page" after the outbox row (ten digits), so a notification
// delivered twice (after a crash) replaces its own file instead of paging twice while the
// service has not taken it yet. Its content is UTF-8 text:
//     line 1: the pager address
//     then:   the message text, line breaks as LF, ending in LF
// It is written under a temporary name beginning with "." and renamed into place once complete
// and flushed to disk, so the service never sees a half-written file; a service must ignore names
// beginning with ".".

#include <cstdint>
#include <filesystem>
#include <string>

class CmoxPagingSpool {
public:
    // The spool file's name for outbox row `id`.
    static std::string FileName(std::int32_t id);
    // The content for `address` and `text` (CR LF and CR become LF).
    static std::string Content(const std::u16string& address, const std::u16string& text);

    // Writes the file of row `id` into `directory`. Throws std::system_error (with the path) when
    // the directory is missing or the file cannot be written; nothing is left behind then.
    static std::filesystem::path Write(const std::filesystem::path& directory, std::int32_t id,
                                       const std::u16string& address, const std::u16string& text);
};
