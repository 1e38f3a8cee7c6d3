#pragma once

// The process entry's whole life: start-up, frame loop, save, shutdown, exit.
[[noreturn]] void run_game();
