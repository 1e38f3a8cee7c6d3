#pragma once
// What the terminal console needs of the terminal input backend from inside its signal
// handlers: switching the input reports off before the terminal is given back (a stop
// or a fatal signal) and on again after a continue. Both only write; async-signal-safe.
void stop_input_reports_from_signal();
void resume_input_reports_from_signal();
