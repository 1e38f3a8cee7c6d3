// glimmerholt-probe: headless inspection of the world, frames, audio and saves. Prints the
// same bytes in the Linux and the Windows build for the same command.
#include <cstdio>
#include <cstring>

#include "probe_commands.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

struct Registration {
    const char* name;
    const char* usage;
    ProbeHandler handler;
};

constexpr int kMaxCommands = 32;
Registration registered[kMaxCommands];
int registered_count = 0;

// The Windows C runtime would turn every "\n" into "\r\n"; both builds print the same bytes.
void use_binary_stdout() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void print_usage() {
    std::fputs("usage: glimmerholt-probe COMMAND [ARGS]\ncommands:\n", stderr);
    for (int i = 0; i < registered_count; ++i) std::fprintf(stderr, "  %s\n", registered[i].usage);
}

}  // namespace

Game& probe_game() {
    static Game game;
    return game;
}

ProbeCommand::ProbeCommand(const char* name, const char* usage, ProbeHandler handler) {
    if (registered_count < kMaxCommands) registered[registered_count++] = {name, usage, handler};
}

int main(int argc, char** argv) {
    use_binary_stdout();
    if (argc < 2) {
        print_usage();
        return 2;
    }
    for (int i = 0; i < registered_count; ++i) {
        if (std::strcmp(argv[1], registered[i].name) == 0) return registered[i].handler(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "glimmerholt-probe: unknown command \"%s\"\n", argv[1]);
    print_usage();
    return 2;
}
