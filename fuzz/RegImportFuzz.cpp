// Arbitrary text as a .reg file: parsing never crashes, leaks or hangs; a file that parses
// applies, and what it leaves in the store exports to .reg text that parses and applies to the
// very same store.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzHome.h"
#include "platform/RegFile.h"

namespace {

using korva::platform::RegFile;
using korva::platform::SettingsRoot;
using korva::platform::SettingsView;

// The first home receives the fuzz input's own apply; the second receives only the re-applied
// exports, so exporting both must give the same text.
korva::fuzz::FuzzHome* g_first = nullptr;
korva::fuzz::FuzzHome* g_second = nullptr;

// Export slot i maps to kRoots[i / 2] and kViews[i % 2]; for example, i = 3 gives CurrentUser with
// Bits64.
constexpr SettingsRoot kRoots[] = {SettingsRoot::LocalMachine, SettingsRoot::CurrentUser};
constexpr SettingsView kViews[] = {SettingsView::Bits32, SettingsView::Bits64};

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_first = new korva::fuzz::FuzzHome;
    g_second = new korva::fuzz::FuzzHome;
    std::atexit([] {
        delete g_first;
        delete g_second;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<RegFile> file;
    try {
        file = RegFile::Parse(text);
    } catch (const korva::platform::CRegFileException&) {
        // Input that fails to parse is rejected quietly; only what parses goes on to be applied.
        return 0;
    }
    // The parity of the input's length picks the export encoding, so both encodings are exercised.
    const auto encoding = size % 2 == 0 ? RegFile::Encoding::Utf8 : RegFile::Encoding::Utf16;
    try {
        // Emptying the home first leaves the store holding only what this input wrote.
        g_first->Use(true);
        file->Apply();
        std::string exports[4];
        for (int i = 0; i < 4; ++i) exports[i] = *RegFile::Export(kRoots[i / 2], kViews[i % 2], u"", encoding);

        g_second->Use(true);
        for (int i = 0; i < 4; ++i) {
            try {
                // Each export is applied under the view it came from, so its keys land where they
                // were read.
                RegFile::Parse(exports[i]).Apply(kViews[i % 2]);
            } catch (const korva::platform::CRegFileException& e) {
                Finding(e.what(), exports[i]);
            }
        }
        for (int i = 0; i < 4; ++i) {
            const std::string again = *RegFile::Export(kRoots[i / 2], kViews[i % 2], u"", encoding);
            // The second store's export under the same root, view and encoding must match the
            // first byte for byte.
            if (again != exports[i]) Finding("the export does not read back to the same store", exports[i] + "\n---\n" + again);
        }
    } catch (const korva::platform::CSettingsException& e) {
        Finding("applying a parsed file failed", e.what());
    }
    return 0;
}
