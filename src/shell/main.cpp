// Process entry: every path ends the process from inside run_game.
#include "platform/platform.h"
#include "shell/game_session.h"

int main(int argument_count, char** arguments) {
    remember_command_line(argument_count, arguments);
    run_game();
}
