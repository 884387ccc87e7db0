/*
 * Declares the pack command's options and runs the packer with two callbacks, one for each file
 * and one for the bundle progress. Whether standard output is a terminal decides which of them
 * prints.
 */
#include "tools/corvid/PackCommand.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace Corvid::Tools {

// The list holds pointers into `options`, which must outlive it.
CommandOptions PackCommandOptions(Pack::PackOptions& options) {
  return {
      {.name = "--assets",
       .target = &options.assets,
       .help = "the project folder; asset paths are relative to it",
       .required = true},
      {.name = "--groups",
       .target = &options.groups,
       .help = "the grouping file (JSON, see docs/pack.md)",
       .required = true},
      {.name = "--out",
       .target = &options.out,
       .help = "the output folder: app/ for the app package, server/<Platform>/ for the update server",
       .required = true},
      {.name = "--scripts",
       .target = &options.scripts,
       .help = "a folder of .lua files: written as the script tree under app/"},
      {.name = "--platform",
       .target = &options.platform,
       .help = "the server folder's platform name (default: the grouping file's, else Android)"},
  };
}

int RunPack(const Pack::PackOptions& options) {
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  size_t count = 0;
  bool progressShown = false;
  const std::string error = Pack::PackContent(
      options,
      [&](const std::string& file) {
        ++count;
        if (!terminal) {
          // Flushed for each file, so that a program reading the pipe sees a path without waiting
          // for the buffer to fill.
          std::printf("%s\n", file.c_str());
          std::fflush(stdout);
        }
      },
      [&](size_t done, size_t total) {
        if (!terminal) return;
        // One line redrawn in place: a bar of 30 cells and the count.
        const size_t cells = total ? done * 30 / total : 30;
        // With 7 of 20 done, 7 * 30 / 20 gives 10 marks and 20 blanks. A total of 0 shows a full
        // bar instead of dividing by zero. `done` must not exceed `total`, or 30 - cells would
        // wrap round.
        std::printf("\rbundles [%s%s] %zu/%zu", std::string(cells, '#').c_str(), std::string(30 - cells, ' ').c_str(),
                    done, total);
        std::fflush(stdout);
        progressShown = true;
      });
  // The redrawn line has no line end of its own; this keeps the error or the summary from landing
  // on it.
  if (progressShown) std::printf("\n");
  if (!error.empty()) {
    std::fprintf(stderr, "corvid pack: %s\n", error.c_str());
    return 1;
  }
  if (terminal) std::printf("packed %zu files into %s\n", count, options.out.string().c_str());
  return 0;
}

}  // namespace Corvid::Tools
