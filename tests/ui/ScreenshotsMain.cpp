// Writes the pictures of every configuration page and dialog, in English and German, as PNG
// files into a folder (the README's gallery is docs/screenshots):
//
//     build/normal/tests/ui/screenshots docs/screenshots

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Screenshots.h"

int main(int argc, char** argv) {
    // Exactly one argument is accepted. "--help" prints the usage to stdout and exits 0; any other
    // argument count prints it to stderr and exits 2.
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "Usage: screenshots FOLDER\n"
                     "Writes a PNG file of each configuration page and dialog, in English (-en) and German (-de),\n"
                     "into FOLDER (created if missing); the README shows docs/screenshots.\n");
        return argc == 2 ? 0 : 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform variable is set just above, before QApplication reads it; with overwrite 0 a
    // platform chosen by the caller stays in force.
    QApplication app(argc, argv);
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // The error_code overload reports a failure instead of throwing, and an existing folder is not
    // an error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "screenshots: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    // A file that cannot be written is counted and the rest are still written; any failure makes
    // the exit status 1.
    int failures = 0;
    korva::test::RenderScreenshots([&](const std::string& name, const QImage& image) {
        const std::filesystem::path file = folder / (name + ".png");
        if (image.save(QString::fromStdString(file.string()))) {
            std::printf("%s\n", file.c_str());
        } else {
            std::fprintf(stderr, "screenshots: cannot write %s\n", file.c_str());
            ++failures;
        }
    });
    return failures == 0 ? 0 : 1;
}
